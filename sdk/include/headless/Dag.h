// Scene nodes of the headless host: named dependency nodes, and the DAG of
// transforms with shapes under them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "headless/Mesh.h"
#include "headless/Object.h"
#include "maya/MMatrix.h"

namespace headless {

class Node : public ObjectImpl {
 public:
  MFn::Type Type() const override { return MFn::kDependencyNode; }
  bool HasFn(MFn::Type type) const override {
    return type == MFn::kDependencyNode || type == MFn::kBase || type == Type();
  }

  std::string name;
};

class TransformNode;

class DagNode : public Node {
 public:
  MFn::Type Type() const override { return MFn::kDagNode; }
  bool HasFn(MFn::Type type) const override { return type == MFn::kDagNode || Node::HasFn(type); }

  // Product of the local matrices from this node up to the world.
  MMatrix InclusiveMatrix() const;
  virtual MMatrix LocalMatrix() const { return MMatrix(); }

  TransformNode* parent = nullptr;  // owned by the scene; null at the world
  std::vector<std::shared_ptr<DagNode>> children;
};

class TransformNode : public DagNode {
 public:
  MFn::Type Type() const override { return MFn::kTransform; }
  MMatrix LocalMatrix() const override { return matrix; }

  MMatrix matrix;
};

class MeshShapeNode : public DagNode {
 public:
  MFn::Type Type() const override { return MFn::kMesh; }

  std::shared_ptr<MeshGeometry> geometry = std::make_shared<MeshGeometry>();
};

}  // namespace headless
