/*
 * Keeps the scene's nodes, their names and the connections between their attributes, and
 * implements the DAG path and node base-class calls that read them. New nodes get a unique name
 * and are then entered in the node list and the name set together. Connections refer to attributes
 * by index and are checked for type, for a single source and for cycles before they are stored.
 * Changing a connection marks the destination dirty, so its value is brought up to date when next
 * pulled. Connection lookups return pointers into the stored list, which hold until that list
 * changes.
 */
#include "headless/Scene.h"

#include <algorithm>

#include "maya/MDagPath.h"
#include "maya/MDataBlock.h"
#include "maya/MPxNode.h"

namespace headless {

// Multiplies from the node outwards, so the local matrix is applied first to row vectors. A shape
// under A under B gets local * A * B.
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
  connections_.clear();
  nodes_.clear();
  names_.clear();
  nextSuffix_.clear();
}

// A number is added even if the bare name is free: "cube" gives "cube1", then "cube2". The counter
// is kept for each base name and is not lowered when nodes go, so searches don't restart at 1. The
// name is not reserved until AddNode inserts it.
std::string Scene::UniqueName(const std::string& baseName) {
  int& suffix = nextSuffix_[baseName];
  for (;;) {
    std::string name = baseName + std::to_string(++suffix);
    if (!names_.count(name)) return name;
  }
}

// Returns the name actually given, which differs from the request when that is taken: asking for a
// used "a" can yield "a1". The old name is released first, so it is available again.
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

// Ownership runs downwards: the parent shares ownership of the child, while the child points back
// with a raw pointer. A null parent makes a root.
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
  // The geometry is checked before any node is made, so bad input returns a null object and leaves
  // the scene unchanged.
  if (!geometry->Assign(points.values(), counts.values(), connects.values())) return MObject();
  auto parent = CreateTransform(name, transform);
  // The shape's name is built from the requested name, not from the numbered one: a first "cube"
  // gives "cube1" and "cubeShape1". The caller receives the shape, not its transform.
  auto shape = CreateMeshShape(*parent, name + "Shape");
  shape->geometry = geometry;
  return MObject(shape);
}

void Scene::AddNode(const std::shared_ptr<Node>& node) {
  names_.insert(node->name);
  nodes_.push_back(node);
}

// An unknown type gives kInvalidParameter, while a creator that returns null gives kFailure. No
// node is added in either case.
MObject Scene::CreateNode(const std::string& typeName, MStatus* status) {
  std::shared_ptr<NodeType> type = Registry::Instance().FindNodeType(typeName);
  void* created = type ? type->creator() : nullptr;
  if (!created) {
    if (status) *status = type ? MStatus::kFailure : MStatus::kInvalidParameter;
    return MObject();
  }
  auto node = std::make_shared<PluginNode>();
  // The creator returns void*, so the pointer must have been an MPxNode pointer for this cast to
  // be valid. The new node takes ownership of it.
  node->user.reset(static_cast<MPxNode*>(created));
  node->name = UniqueName(typeName);
  node->SetType(type);
  node->user->self_ = node;
  AddNode(node);
  // Runs last because an override may call thisMObject, name or typeName, which need the back
  // reference, the name and the type set above.
  node->user->postConstructor();
  if (status) *status = MStatus::kSuccess;
  return MObject(node);
}

void Scene::RemoveNode(const std::shared_ptr<Node>& node) {
  std::vector<Connection> kept;
  std::vector<Connection> dropped;
  for (Connection& c : connections_) {
    (c.source == node || c.destination == node ? dropped : kept).push_back(std::move(c));
  }
  // The remaining connections are put in place before anything is marked dirty, so the marking no
  // longer sees links to the removed node.
  connections_ = std::move(kept);
  for (const Connection& c : dropped) {
    if (c.destination != node) MarkDirty(*c.destination, c.destinationAttribute);
  }
  // Searched from the end: a tool that deletes what it created last finds it at once.
  const auto found = std::find(nodes_.rbegin(), nodes_.rend(), node);
  // A reverse iterator's base() lies one element past the one it refers to, so stepping on by one
  // first gives the forward iterator to the found node.
  if (found != nodes_.rend()) nodes_.erase(std::next(found).base());
  names_.erase(node->name);
}

namespace {

// Numeric attributes match regardless of subtype, as their values are stored as double. Typed ones
// need equal data types and plug-in data ids, and compounds must match child by child in order.
bool Compatible(const AttributeImpl& source, const AttributeImpl& destination) {
  if (source.kind != destination.kind) return false;
  switch (source.kind) {
    case AttributeKind::kNumeric: return true;
    case AttributeKind::kTyped:
      return source.dataType == destination.dataType && source.pluginDataId == destination.pluginDataId;
    case AttributeKind::kCompound:
      if (source.children.size() != destination.children.size()) return false;
      for (size_t i = 0; i < source.children.size(); ++i) {
        if (!Compatible(*source.children[i], *destination.children[i])) return false;
      }
      return true;
  }
  return false;
}

bool Valid(const Node& node, int attribute) {
  return node.type && attribute >= 0 && attribute < static_cast<int>(node.type->attributes.size());
}

}  // namespace

// Follows connections from node to node, ignoring which attributes they use. The recursion ends
// because Connect refuses cycles. A node reaches itself, so connecting two attributes of one node
// is refused too.
bool Scene::Reaches(const Node& from, const Node& to) const {
  if (&from == &to) return true;
  for (const Connection& c : connections_) {
    if (c.source.get() == &from && Reaches(*c.destination, to)) return true;
  }
  return false;
}

MStatus Scene::Connect(const std::shared_ptr<Node>& source, int sourceAttribute,
                       const std::shared_ptr<Node>& destination, int destinationAttribute) {
  if (!source || !destination || !Valid(*source, sourceAttribute) || !Valid(*destination, destinationAttribute)) {
    return MStatus::kInvalidParameter;
  }
  const AttributeImpl& from = *source->type->attributes[sourceAttribute];
  const AttributeImpl& to = *destination->type->attributes[destinationAttribute];
  if (!from.readable || !from.connectable || !to.writable || !to.connectable || !Compatible(from, to)) {
    return MStatus::kInvalidParameter;
  }
  // One source per plug, counting the sources a compound passes to its children.
  for (const AttributeImpl* a = &to; a; a = a->parent) {
    if (ConnectionInto(*destination, a->index)) return MStatus::kInvalidParameter;
  }
  for (const auto& child : to.children) {
    if (ConnectionInto(*destination, child->index)) return MStatus::kInvalidParameter;
  }
  // The new link would close a loop if the destination already leads back to the source. With A
  // feeding B, connecting B to A is refused here.
  if (Reaches(*destination, *source)) return MStatus::kInvalidParameter;
  connections_.push_back({source, sourceAttribute, destination, destinationAttribute});
  MarkDirty(*destination, destinationAttribute);
  return MStatus::kSuccess;
}

MStatus Scene::Disconnect(const Node& source, int sourceAttribute, const Node& destination,
                          int destinationAttribute) {
  auto it = std::find_if(connections_.begin(), connections_.end(), [&](const Connection& c) {
    return c.source.get() == &source && c.sourceAttribute == sourceAttribute && c.destination.get() == &destination &&
           c.destinationAttribute == destinationAttribute;
  });
  if (it == connections_.end()) return MStatus::kInvalidParameter;
  // Erasing the connection invalidates the iterator and may drop a reference to the node, so the
  // destination is held separately for the marking below.
  std::shared_ptr<Node> target = it->destination;
  connections_.erase(it);
  // The destination keeps the value it last pulled; what depends on it is stale.
  MarkDirty(*target, destinationAttribute);
  return MStatus::kSuccess;
}

// Returns the single possible source, since Connect refuses a second one. The pointer refers into
// the connection list and must not be kept across Connect, Disconnect, RemoveNode or Clear.
const Scene::Connection* Scene::ConnectionInto(const Node& node, int attribute) const {
  for (const Connection& c : connections_) {
    if (c.destination.get() == &node && c.destinationAttribute == attribute) return &c;
  }
  return nullptr;
}

std::vector<const Scene::Connection*> Scene::ConnectionsOutOf(const Node& node, int attribute) const {
  std::vector<const Connection*> result;
  for (const Connection& c : connections_) {
    if (c.source.get() == &node && c.sourceAttribute == attribute) result.push_back(&c);
  }
  return result;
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

// Walks up to the root and puts each name in front, giving for example "|cube1|cubeShape1". A null
// path gives an empty string.
MString MDagPath::fullPathName(MStatus* status) const {
  if (status) *status = node_ ? MStatus::kSuccess : MStatus::kInvalidParameter;
  std::string path;
  for (const headless::DagNode* n = node_.get(); n; n = n->parent) path = "|" + n->name + path;
  return path;
}

MPxNode::~MPxNode() = default;

void MPxNode::postConstructor() {}

// The default tells the caller that this node did not compute the plug; node classes override it
// for their outputs.
MStatus MPxNode::compute(const MPlug&, MDataBlock&) { return MStatus::kUnknownParameter; }

// The back reference is weak, so the node and its user object do not keep each other alive. It is
// set after the creator returns, so inside the constructor this gives a null object.
MObject MPxNode::thisMObject() const { return MObject(self_.lock()); }

MTypeId MPxNode::typeId() const {
  auto node = self_.lock();
  return node && node->type ? MTypeId(node->type->id) : MTypeId();
}

MString MPxNode::typeName() const {
  auto node = self_.lock();
  return node && node->type ? MString(node->type->name) : MString();
}

MString MPxNode::name() const {
  auto node = self_.lock();
  return node ? MString(node->name) : MString();
}

// Without a live node the block is empty, and its lookups report kInvalidParameter.
MDataBlock MPxNode::forceCache() { return MDataBlock(self_.lock()); }
