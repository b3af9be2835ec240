// Function set on a dependency node (any node of the scene).
#pragma once

#include "maya/MFnBase.h"
#include "maya/MPlug.h"
#include "maya/MString.h"
#include "maya/MTypeId.h"

class MPxNode;

class MFnDependencyNode : public MFnBase {
 public:
  MFnDependencyNode() = default;
  explicit MFnDependencyNode(const MObject& object, MStatus* status = nullptr);

  MFn::Type type() const override { return MFn::kDependencyNode; }

  MString name(MStatus* status = nullptr) const;
  // Renames the node; a name already in use gets a number appended. Returns the
  // name the node ended up with.
  MString setName(const MString& name, MStatus* status = nullptr);

  // The plug of the attribute with this long or short name (or this attribute
  // object); a null plug and kInvalidParameter when the node has none.
  MPlug findPlug(const MString& attributeName, MStatus* status = nullptr) const;
  MPlug findPlug(const MObject& attribute, MStatus* status = nullptr) const;
  // The registered type of the node (id 0 and an empty name for the host's own
  // nodes without plugs).
  MTypeId typeId(MStatus* status = nullptr) const;
  MString typeName(MStatus* status = nullptr) const;
  // The plug-in's object behind a plug-in node, or null.
  MPxNode* userNode(MStatus* status = nullptr) const;
};
