// Scene nodes of the headless host: named dependency nodes with the plugs of
// their type, instances of plug-in node types, and the DAG of transforms with
// shapes under them.
//
// Every node is created through std::make_shared (the graph hands out plugs that
// share the node).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "headless/Graph.h"
#include "headless/Mesh.h"
#include "headless/Object.h"
#include "maya/MMatrix.h"

class MPxNode;

namespace headless {

class Node : public ObjectImpl, public std::enable_shared_from_this<Node> {
 public:
  ~Node() override;
  MFn::Type Type() const override { return MFn::kDependencyNode; }
  bool HasFn(MFn::Type type) const override {
    return type == MFn::kDependencyNode || type == MFn::kBase || type == Type();
  }

  // Gives the node the attributes of this type, each plug holding its default
  // (typed defaults are copied, so no two nodes share a value object).
  void SetType(std::shared_ptr<NodeType> nodeType);
  // Produces the value of a dirty computed plug; nodes without outputs know none.
  virtual MStatus Compute(const MPlug& plug, MDataBlock& block);

  std::string name;
  std::shared_ptr<NodeType> type;  // null for nodes without plugs (transforms)
  std::vector<PlugState> plugs;
};

// An instance of a plug-in node type: owns the plug-in's MPxNode and forwards
// evaluation to its compute.
class PluginNode : public Node {
 public:
  ~PluginNode() override;
  MFn::Type Type() const override { return MFn::kPluginDependNode; }
  bool HasFn(MFn::Type type) const override { return type == MFn::kPluginDependNode || Node::HasFn(type); }
  MStatus Compute(const MPlug& plug, MDataBlock& block) override;

  std::unique_ptr<MPxNode> user;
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

// A mesh shape. Its outputs "worldMesh" (mesh data carrying the shape's world
// matrix) and "outMesh" (object space, identity matrix) are copies of the
// geometry taken when they are pulled. Nothing tracks edits made to the geometry
// or a transform directly: after such an edit, MarkDirty the output plug.
class MeshShapeNode final : public DagNode {
 public:
  MeshShapeNode();
  MFn::Type Type() const override { return MFn::kMesh; }
  MStatus Compute(const MPlug& plug, MDataBlock& block) override;

  std::shared_ptr<MeshGeometry> geometry = std::make_shared<MeshGeometry>();
};

}  // namespace headless
