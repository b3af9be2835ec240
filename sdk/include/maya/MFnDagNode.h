// Function set on a DAG node (a transform or a shape).
#pragma once

#include "maya/MDagPath.h"
#include "maya/MFnDependencyNode.h"

class MFnDagNode : public MFnDependencyNode {
 public:
  MFnDagNode() = default;
  explicit MFnDagNode(const MObject& object, MStatus* status = nullptr);

  MFn::Type type() const override { return MFn::kDagNode; }

  // The path from the world to the attached node.
  MStatus getPath(MDagPath& path) const;
};
