#include "headless/Scene.h"

#include <algorithm>

#include "maya/MDagPath.h"

namespace headless {

MMatrix DagNode::InclusiveMatrix() const {
  MMatrix m = LocalMatrix();
  for (const TransformNode* p = parent; p; p = p->parent) m = m * p->LocalMatrix();
  return m;
}

Scene& Scene::Instance() {
  static Scene scene;
  return scene;
}

void Scene::Clear() {
  nodes_.clear();
  names_.clear();
  nextSuffix_.clear();
}

std::string Scene::UniqueName(const std::string& baseName) {
  int& suffix = nextSuffix_[baseName];
  for (;;) {
    std::string name = baseName + std::to_string(++suffix);
    if (!names_.count(name)) return name;
  }
}

std::string Scene::Rename(Node& node, const std::string& name) {
  if (node.name == name) return name;
  names_.erase(node.name);
  node.name = names_.count(name) ? UniqueName(name) : name;
  names_.insert(node.name);
  return node.name;
}

std::shared_ptr<Node> Scene::FindNode(const std::string& name) const {
  for (const auto& node : nodes_) {
    if (node->name == name) return node;
  }
  return nullptr;
}

std::shared_ptr<TransformNode> Scene::CreateTransform(const std::string& baseName, const MMatrix& matrix,
                                                      TransformNode* parent) {
  auto node = std::make_shared<TransformNode>();
  node->name = UniqueName(baseName);
  node->matrix = matrix;
  node->parent = parent;
  if (parent) parent->children.push_back(node);
  AddNode(node);
  return node;
}

std::shared_ptr<MeshShapeNode> Scene::CreateMeshShape(TransformNode& parent, const std::string& baseName) {
  auto node = std::make_shared<MeshShapeNode>();
  node->name = UniqueName(baseName);
  node->parent = &parent;
  parent.children.push_back(node);
  AddNode(node);
  return node;
}

MObject Scene::AddMesh(const std::string& name, const MPointArray& points, const MIntArray& counts,
                       const MIntArray& connects, const MMatrix& transform) {
  auto geometry = std::make_shared<MeshGeometry>();
  if (!geometry->Assign(points.values(), counts.values(), connects.values())) return MObject();
  auto parent = CreateTransform(name, transform);
  auto shape = CreateMeshShape(*parent, name + "Shape");
  shape->geometry = geometry;
  return MObject(shape);
}

void Scene::AddNode(const std::shared_ptr<Node>& node) {
  names_.insert(node->name);
  nodes_.push_back(node);
}

std::vector<std::shared_ptr<MeshShapeNode>> Scene::MeshShapes() const {
  std::vector<std::shared_ptr<MeshShapeNode>> shapes;
  for (const auto& node : nodes_) {
    if (auto shape = std::dynamic_pointer_cast<MeshShapeNode>(node)) shapes.push_back(shape);
  }
  return shapes;
}

}  // namespace headless

MObject MDagPath::node(MStatus* status) const {
  if (status) *status = node_ ? MStatus::kSuccess : MStatus::kInvalidParameter;
  return MObject(node_);
}

MMatrix MDagPath::inclusiveMatrix(MStatus* status) const {
  if (status) *status = node_ ? MStatus::kSuccess : MStatus::kInvalidParameter;
  return node_ ? node_->InclusiveMatrix() : MMatrix();
}

MMatrix MDagPath::inclusiveMatrixInverse(MStatus* status) const { return inclusiveMatrix(status).inverse(); }

MString MDagPath::fullPathName(MStatus* status) const {
  if (status) *status = node_ ? MStatus::kSuccess : MStatus::kInvalidParameter;
  std::string path;
  for (const headless::DagNode* n = node_.get(); n; n = n->parent) path = "|" + n->name + path;
  return path;
}
