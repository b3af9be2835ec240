// Function set on a dependency node (any node of the scene).
#pragma once

#include "maya/MFnBase.h"
#include "maya/MString.h"

class MFnDependencyNode : public MFnBase {
 public:
  MFnDependencyNode() = default;
  explicit MFnDependencyNode(const MObject& object, MStatus* status = nullptr);

  MFn::Type type() const override { return MFn::kDependencyNode; }

  MString name(MStatus* status = nullptr) const;
  // Renames the node; a name already in use gets a number appended. Returns the
  // name the node ended up with.
  MString setName(const MString& name, MStatus* status = nullptr);
};
