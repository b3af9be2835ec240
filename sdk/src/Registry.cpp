// The registry of node and data types, the attribute lists of node types, and
// the registration calls plug-ins make (MFnPlugin, MPxNode's static attribute
// calls).
#include <algorithm>

#include "headless/Graph.h"
#include "headless/Modules.h"
#include "maya/MFnPlugin.h"
#include "maya/MFnTypedAttribute.h"

namespace headless {
namespace {

// The plug-in object handed to initializePlugin: who registered what.
class PluginImpl : public ObjectImpl {
 public:
  MFn::Type Type() const override { return MFn::kPlugin; }

  // LoadPlugin passes the resolved module path here, so MFnPlugin::name returns that path.
  std::string name;
  std::string vendor;
  std::string version;
  std::string apiVersion;
  bool described = false;  // vendor and versions come from the first attachment
};

// An attribute and all its descendants, parent first.
void CollectTree(const std::shared_ptr<AttributeImpl>& attribute, std::vector<std::shared_ptr<AttributeImpl>>& out) {
  // Parent-first order gives a compound and its descendants consecutive indexes once
  // AddAttributeTo appends them: a compound with two plain children added at 5 takes 5, 6 and 7.
  out.push_back(attribute);
  for (const auto& child : attribute->children) CollectTree(child, out);
}

// Long names are also compared with short ones because NodeType::Find accepts either form. An
// attribute with the long name "o" would make a lookup of another's short name "o" ambiguous.
bool NameClash(const AttributeImpl& a, const AttributeImpl& b) {
  return a.longName == b.longName || a.longName == b.shortName || a.shortName == b.longName ||
         a.shortName == b.shortName;
}

// Detaches the attributes from a type that goes away, so that no attribute keeps
// pointing at it.
void ReleaseAttributes(NodeType& type) {
  // Attribute objects can outlive the type, since plug-in code may still hold them. Clearing the
  // owner makes IndexOf reject them and lets AddAttributeTo accept them again.
  for (const auto& attribute : type.attributes) {
    attribute->owner = nullptr;
    attribute->index = -1;
  }
  type.attributes.clear();
}

std::shared_ptr<AttributeImpl> MakeMeshOutput(const std::string& longName, const std::string& shortName) {
  auto attribute = std::make_shared<AttributeImpl>();
  attribute->kind = AttributeKind::kTyped;
  attribute->longName = longName;
  attribute->shortName = shortName;
  attribute->dataType = MFnData::kMesh;
  // A plug that is not writable counts as computed in IsComputed, and Scene::Connect refuses it as
  // a destination.
  attribute->writable = false;
  attribute->storable = false;
  return attribute;
}

// The whole tree is checked before anything is changed, so a refused attribute leaves the type as
// it was. An attribute that has an owner is refused, because it has room for one owner and one
// index.
MStatus AddAttributeTo(NodeType& type, const std::shared_ptr<AttributeImpl>& attribute) {
  std::vector<std::shared_ptr<AttributeImpl>> tree;
  CollectTree(attribute, tree);
  for (size_t i = 0; i < tree.size(); ++i) {
    if (tree[i]->owner) return MStatus::kInvalidParameter;
    for (const auto& existing : type.attributes) {
      if (NameClash(*existing, *tree[i])) return MStatus::kInvalidParameter;
    }
    // Names must also differ within the new tree itself. Comparing with earlier entries alone
    // tests each pair once.
    for (size_t j = 0; j < i; ++j) {
      if (NameClash(*tree[j], *tree[i])) return MStatus::kInvalidParameter;
    }
  }
  // The three lists are parallel and indexed by attribute, so they have to grow together. The
  // index is taken before the push and therefore equals the attribute's position.
  for (const auto& a : tree) {
    a->owner = &type;
    a->index = static_cast<int>(type.attributes.size());
    type.attributes.push_back(a);
    type.affects.emplace_back();
    type.affected.push_back(0);
  }
  return MStatus::kSuccess;
}

}  // namespace

MFn::Type AttributeImpl::Type() const {
  switch (kind) {
    case AttributeKind::kNumeric: return MFn::kNumericAttribute;
    case AttributeKind::kTyped: return MFn::kTypedAttribute;
    case AttributeKind::kCompound: return MFn::kCompoundAttribute;
  }
  return MFn::kAttribute;
}

int NodeType::Find(const std::string& longOrShortName) const {
  for (const auto& a : attributes) {
    if (a->longName == longOrShortName || a->shortName == longOrShortName) return a->index;
  }
  return -1;
}

// The owner test matters because indexes are small numbers that repeat between types. Without it,
// an attribute of another type would select an unrelated plug here.
int NodeType::IndexOf(const MObject& attribute) const {
  const auto* a = As<AttributeImpl>(attribute);
  return a && a->owner == this ? a->index : -1;
}

// True if attributeAffects named the attribute as a target, or if it cannot be written from
// outside. The index must be valid, as neither list is range checked.
bool NodeType::IsComputed(int attribute) const {
  return affected[attribute] || !attributes[attribute]->writable;
}

Registry& Registry::Instance() {
  static Registry registry;
  return registry;
}

std::shared_ptr<NodeType> Registry::FindNodeType(const std::string& name) const {
  for (const auto& t : nodeTypes_) {
    if (t->name == name) return t;
  }
  return nullptr;
}

std::shared_ptr<NodeType> Registry::FindNodeType(unsigned int id) const {
  for (const auto& t : nodeTypes_) {
    if (t->id == id) return t;
  }
  return nullptr;
}

std::shared_ptr<DataType> Registry::FindDataType(const std::string& name) const {
  for (const auto& t : dataTypes_) {
    if (t->name == name) return t;
  }
  return nullptr;
}

std::shared_ptr<DataType> Registry::FindDataType(unsigned int id) const {
  for (const auto& t : dataTypes_) {
    if (t->id == id) return t;
  }
  return nullptr;
}

// Node types and data types share one set of names and one set of ids, so a data type cannot reuse
// the id of a node type.
bool Registry::NameOrIdTaken(const std::string& name, unsigned int id) const {
  return FindNodeType(name) || FindNodeType(id) || FindDataType(name) || FindDataType(id);
}

// The type joins the list after its initializer succeeds, so lookups cannot find it half built. A
// null initializer counts as success and yields a type without attributes.
MStatus Registry::RegisterNode(const std::string& name, unsigned int id, CreatorFunction creator,
                               InitializeFunction initializer, const ObjectImpl* plugin) {
  if (name.empty() || !creator || NameOrIdTaken(name, id)) return MStatus::kInvalidParameter;
  auto type = std::make_shared<NodeType>();
  type->name = name;
  type->id = id;
  type->creator = creator;
  type->plugin = plugin;
  // The initializer's addAttribute and attributeAffects calls take no type argument and find it
  // through this member. The earlier value is restored afterwards, so an initializer that
  // registers another type gets its own type back.
  NodeType* const previous = initializing_;
  initializing_ = type.get();
  const MStatus status = initializer ? initializer() : MStatus(MStatus::kSuccess);
  initializing_ = previous;
  if (!status) {
    // The attributes carry a raw pointer to the type, which is destroyed on return.
    ReleaseAttributes(*type);
    return status;
  }
  nodeTypes_.push_back(type);
  return MStatus::kSuccess;
}

MStatus Registry::RegisterData(const std::string& name, unsigned int id, CreatorFunction creator, int kind,
                               const ObjectImpl* plugin) {
  if (name.empty() || !creator || NameOrIdTaken(name, id)) return MStatus::kInvalidParameter;
  auto type = std::make_shared<DataType>();
  type->name = name;
  type->id = id;
  type->creator = creator;
  type->kind = kind;
  type->plugin = plugin;
  dataTypes_.push_back(type);
  return MStatus::kSuccess;
}

// The id and the registering plug-in must both match, so one plug-in cannot remove another's type.
// An unknown type gives kInvalidParameter, while one with live nodes gives kFailure and stays
// registered.
MStatus Registry::DeregisterNode(unsigned int id, const ObjectImpl* plugin) {
  auto it = std::find_if(nodeTypes_.begin(), nodeTypes_.end(),
                         [&](const auto& t) { return t->id == id && t->plugin == plugin; });
  if (it == nodeTypes_.end()) return MStatus::kInvalidParameter;
  if ((*it)->liveNodes > 0) return MStatus::kFailure;
  ReleaseAttributes(**it);
  nodeTypes_.erase(it);
  return MStatus::kSuccess;
}

MStatus Registry::DeregisterData(unsigned int id, const ObjectImpl* plugin) {
  auto it = std::find_if(dataTypes_.begin(), dataTypes_.end(),
                         [&](const auto& t) { return t->id == id && t->plugin == plugin; });
  if (it == dataTypes_.end()) return MStatus::kInvalidParameter;
  // Live objects of this type still rely on the plug-in's code, so the registration has to stay
  // until they are gone.
  if ((*it)->liveObjects > 0) return MStatus::kFailure;
  dataTypes_.erase(it);
  return MStatus::kSuccess;
}

// Either removes everything the plug-in registered or changes nothing. Both lists are checked for
// live instances first: one live data object keeps even an unused node type of the same plug-in.
// The callers close the module only after a true result.
bool Registry::DropRegistrationsOf(const ObjectImpl* plugin) {
  for (const auto& t : nodeTypes_) {
    if (t->plugin == plugin && t->liveNodes > 0) return false;
  }
  for (const auto& t : dataTypes_) {
    if (t->plugin == plugin && t->liveObjects > 0) return false;
  }
  // Attributes are detached while their types still exist, because erasing the list entry can
  // destroy the type.
  for (const auto& t : nodeTypes_) {
    if (t->plugin == plugin) ReleaseAttributes(*t);
  }
  std::erase_if(nodeTypes_, [&](const auto& t) { return t->plugin == plugin; });
  std::erase_if(dataTypes_, [&](const auto& t) { return t->plugin == plugin; });
  return true;
}

// Built on first use and kept outside the registered list, so FindNodeType does not return it. The
// order of the calls gives worldMesh index 0 and outMesh index 1.
const std::shared_ptr<NodeType>& Registry::MeshShapeType() {
  static const std::shared_ptr<NodeType> type = [] {
    auto t = std::make_shared<NodeType>();
    t->name = "mesh";
    AddAttributeTo(*t, MakeMeshOutput("worldMesh", "wm"));
    AddAttributeTo(*t, MakeMeshOutput("outMesh", "o"));
    return t;
  }();
  return type;
}

// The address of this object identifies the plug-in in its registrations, which hold it as a raw
// pointer. After a successful load the module list keeps the object alive, so the address stays
// unique while the module is open.
MObject NewPluginObject(const std::string& name) {
  auto plugin = std::make_shared<PluginImpl>();
  plugin->name = name;
  return MObject(plugin);
}

}  // namespace headless

using headless::Registry;

namespace {

headless::PluginImpl* PluginOf(const MObject& object) { return headless::As<headless::PluginImpl>(object); }

}  // namespace

// Attaching again, for example in uninitializePlugin, keeps the details recorded the first time.
// Null strings are stored as empty ones.
MFnPlugin::MFnPlugin(const MObject& object, const char* vendor, const char* version, const char* requiredApiVersion,
                     MStatus* status) {
  const MStatus result = setObject(object);
  if (auto* plugin = PluginOf(object_); plugin && !plugin->described) {
    plugin->described = true;
    plugin->vendor = vendor ? vendor : "";
    plugin->version = version ? version : "";
    plugin->apiVersion = requiredApiVersion ? requiredApiVersion : "";
  }
  if (status) *status = result;
}

// Plain dependency nodes are the one kind accepted; the last argument is ignored. The plug-in
// object's address goes along as the owner that deregisterNode must match later.
MStatus MFnPlugin::registerNode(const MString& typeName, const MTypeId& typeId, MCreatorFunction creatorFunction,
                                MInitializeFunction initFunction, MPxNode::Type type, const MString*) {
  if (!PluginOf(object_) || type != MPxNode::kDependNode) return MStatus::kInvalidParameter;
  return Registry::Instance().RegisterNode(typeName.str(), typeId.id(), creatorFunction, initFunction,
                                           object_.impl());
}

MStatus MFnPlugin::deregisterNode(const MTypeId& typeId) {
  if (!PluginOf(object_)) return MStatus::kInvalidParameter;
  return Registry::Instance().DeregisterNode(typeId.id(), object_.impl());
}

MStatus MFnPlugin::registerData(const MString& typeName, const MTypeId& typeId, MCreatorFunction creatorFunction,
                                MPxData::Type type) {
  if (!PluginOf(object_)) return MStatus::kInvalidParameter;
  return Registry::Instance().RegisterData(typeName.str(), typeId.id(), creatorFunction, type, object_.impl());
}

MStatus MFnPlugin::deregisterData(const MTypeId& typeId) {
  if (!PluginOf(object_)) return MStatus::kInvalidParameter;
  return Registry::Instance().DeregisterData(typeId.id(), object_.impl());
}

MString MFnPlugin::name() const { return PluginOf(object_) ? PluginOf(object_)->name : ""; }
MString MFnPlugin::vendor() const { return PluginOf(object_) ? PluginOf(object_)->vendor : ""; }
MString MFnPlugin::version() const { return PluginOf(object_) ? PluginOf(object_)->version : ""; }
MString MFnPlugin::apiVersion() const { return PluginOf(object_) ? PluginOf(object_)->apiVersion : ""; }

// Works while an initializer is running and otherwise returns kFailure. A compound brings its
// children with it, so adding such a child separately afterwards is refused because it already has
// an owner.
MStatus MPxNode::addAttribute(const MObject& attribute) {
  headless::NodeType* type = Registry::Instance().Initializing();
  auto impl = headless::SharedAs<headless::AttributeImpl>(attribute);
  if (!type || !impl) return type ? MStatus::kInvalidParameter : MStatus::kFailure;
  return headless::AddAttributeTo(*type, impl);
}

// Both attributes must have been added before, or IndexOf gives -1. If attribute 0 affects
// attribute 2, then 2 is appended to affects[0] and affected[2] becomes 1, which makes attribute 2
// computed. Repeating the call adds no second entry.
MStatus MPxNode::attributeAffects(const MObject& whenChanges, const MObject& isAffected) {
  headless::NodeType* type = Registry::Instance().Initializing();
  if (!type) return MStatus::kFailure;
  const int from = type->IndexOf(whenChanges);
  const int to = type->IndexOf(isAffected);
  if (from < 0 || to < 0) return MStatus::kInvalidParameter;
  auto& list = type->affects[from];
  if (std::find(list.begin(), list.end(), to) == list.end()) list.push_back(to);
  type->affected[to] = 1;
  return MStatus::kSuccess;
}
