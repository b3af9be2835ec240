// Pull evaluation and dirty propagation over the scene's nodes and connections,
// and the compute of the host's own nodes.
//
// A pull never computes a clean plug: that is what makes a second pull without
// changes free, and why a compute that does not set its plug clean runs again on
// every pull.
#include <set>
#include <utility>

#include "headless/Dag.h"
#include "headless/Mesh.h"
#include "headless/Scene.h"
#include "maya/MDataBlock.h"
#include "maya/MPlug.h"
#include "maya/MPxNode.h"

namespace headless {
namespace {

struct PlugRef {
  Node* node = nullptr;
  int attribute = -1;
};

// Where a plug's value comes from: its own connection, or the matching child of
// the source of a connected ancestor compound.
PlugRef SourceOf(const Node& node, int attribute) {
  const Scene& scene = Scene::Instance();
  if (const Scene::Connection* c = scene.ConnectionInto(node, attribute)) {
    return {c->source.get(), c->sourceAttribute};
  }
  const AttributeImpl& a = *node.type->attributes[attribute];
  if (!a.parent) return {};
  const PlugRef parentSource = SourceOf(node, a.parent->index);
  if (!parentSource.node) return {};
  const auto& siblings = a.parent->children;
  size_t position = 0;
  while (siblings[position].get() != &a) ++position;
  return {parentSource.node, parentSource.node->type->attributes[parentSource.attribute]->children[position]->index};
}

class EvaluationGuard {
 public:
  explicit EvaluationGuard(PlugState& state) : state_(state) { state_.evaluating = true; }
  ~EvaluationGuard() { state_.evaluating = false; }
  EvaluationGuard(const EvaluationGuard&) = delete;
  EvaluationGuard& operator=(const EvaluationGuard&) = delete;

 private:
  PlugState& state_;
};

MStatus PullChildren(Node& node, const AttributeImpl& compound) {
  for (const auto& child : compound.children) {
    const MStatus status = Pull(node, child->index);
    if (!status) return status;
  }
  return MStatus::kSuccess;
}

void Spread(Node& node, int attribute, std::set<std::pair<const Node*, int>>& seen) {
  if (!seen.insert({&node, attribute}).second) return;
  node.plugs[attribute].dirty = true;
  const NodeType& type = *node.type;
  const AttributeImpl& a = *type.attributes[attribute];
  for (int affected : type.affects[attribute]) Spread(node, affected, seen);
  if (a.parent) Spread(node, a.parent->index, seen);
  for (const auto& child : a.children) Spread(node, child->index, seen);
  for (const Scene::Connection* c : Scene::Instance().ConnectionsOutOf(node, attribute)) {
    Spread(*c->destination, c->destinationAttribute, seen);
  }
}

}  // namespace

MStatus Pull(Node& node, int attribute) {
  PlugState& state = node.plugs[attribute];
  if (state.evaluating) return MStatus::kFailure;
  EvaluationGuard guard(state);
  const AttributeImpl& a = *node.type->attributes[attribute];

  if (const PlugRef source = SourceOf(node, attribute); source.node) {
    if (a.kind == AttributeKind::kCompound) {
      const MStatus status = PullChildren(node, a);
      if (status) state.dirty = false;
      return status;
    }
    if (!state.dirty) return MStatus::kSuccess;
    const MStatus status = Pull(*source.node, source.attribute);
    if (!status) return status;
    // The value object is shared with the source, not copied: downstream nodes
    // only read it, and any change upstream makes them dirty again.
    const PlugState& from = source.node->plugs[source.attribute];
    state.number = from.number;
    state.data = from.data;
    state.dirty = false;
    return MStatus::kSuccess;
  }

  if (node.type->IsComputed(attribute)) {
    if (!state.dirty) return MStatus::kSuccess;
    MDataBlock block(node.shared_from_this());
    MStatus status = node.Compute(MPlug(node.shared_from_this(), attribute), block);
    if (status == MStatus::kUnknownParameter && a.parent) status = Pull(node, a.parent->index);
    return status;
  }

  if (a.kind == AttributeKind::kCompound) return PullChildren(node, a);
  return MStatus::kSuccess;
}

void MarkDirty(Node& node, int attribute) {
  std::set<std::pair<const Node*, int>> seen;
  Spread(node, attribute, seen);
}

void MarkClean(Node& node, int attribute) {
  node.plugs[attribute].dirty = false;
  for (const auto& child : node.type->attributes[attribute]->children) MarkClean(node, child->index);
}

Node::~Node() {
  if (type) --type->liveNodes;
}

void Node::SetType(std::shared_ptr<NodeType> nodeType) {
  if (type) --type->liveNodes;
  type = std::move(nodeType);
  plugs.assign(type ? type->attributes.size() : 0, PlugState());
  if (!type) return;
  ++type->liveNodes;
  for (const auto& a : type->attributes) {
    plugs[a->index].number = a->defaultNumber;
    plugs[a->index].data = CopyData(a->defaultData);
  }
}

MStatus Node::Compute(const MPlug&, MDataBlock&) { return MStatus::kUnknownParameter; }

PluginNode::~PluginNode() {
  // The plug-in object goes first: its destructor may still look at its node.
  user.reset();
}

MStatus PluginNode::Compute(const MPlug& plug, MDataBlock& block) {
  return user ? user->compute(plug, block) : MStatus::kFailure;
}

MeshShapeNode::MeshShapeNode() { SetType(Registry::Instance().MeshShapeType()); }

MStatus MeshShapeNode::Compute(const MPlug& plug, MDataBlock& block) {
  const std::string& attribute = type->attributes[plug.attributeIndex()]->longName;
  auto data = std::make_shared<MeshDataImpl>();
  // A copy, so that whoever edits the value downstream leaves the shape alone.
  data->geometry = std::make_shared<MeshGeometry>(*geometry);
  if (attribute == "worldMesh") data->worldMatrix = InclusiveMatrix();
  block.outputValue(plug).set(MObject(data));
  block.setClean(plug);
  return MStatus::kSuccess;
}

}  // namespace headless
