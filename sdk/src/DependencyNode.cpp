// Function sets on scene nodes: MFnDependencyNode and MFnDagNode.
#include "headless/Dag.h"
#include "headless/Scene.h"
#include "maya/MFnDagNode.h"
#include "maya/MFnDependencyNode.h"
#include "headless/Status.h"

using headless::Report;

MFnDependencyNode::MFnDependencyNode(const MObject& object, MStatus* status) { Report(status, setObject(object)); }

MString MFnDependencyNode::name(MStatus* status) const {
  auto* node = headless::As<headless::Node>(object_);
  Report(status, node ? MStatus::kSuccess : MStatus::kInvalidParameter);
  return node ? MString(node->name) : MString();
}

// An empty name is refused before the scene is asked. Callers should use the returned string,
// which comes from Rename, and not assume that the requested name was taken as it stands.
MString MFnDependencyNode::setName(const MString& name, MStatus* status) {
  auto* node = headless::As<headless::Node>(object_);
  if (!node || name.length() == 0) {
    Report(status, MStatus::kInvalidParameter);
    return MString();
  }
  Report(status, MStatus::kSuccess);
  return headless::Scene::Instance().Rename(*node, name.str());
}

// An index of -1 stands for three cases: no node, a node without a type, and a name the type does
// not have. All three give a null plug and kInvalidParameter.
MPlug MFnDependencyNode::findPlug(const MString& attributeName, MStatus* status) const {
  auto node = headless::SharedAs<headless::Node>(object_);
  const int index = node && node->type ? node->type->Find(attributeName.str()) : -1;
  Report(status, index < 0 ? MStatus::kInvalidParameter : MStatus::kSuccess);
  return index < 0 ? MPlug() : MPlug(node, index);
}

// The plug's constructor pairs the node with the attribute, so a null plug is the one sign that
// they did not go together.
MPlug MFnDependencyNode::findPlug(const MObject& attribute, MStatus* status) const {
  MPlug plug(object_, attribute);
  Report(status, plug.isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess);
  return plug;
}

// A node that has no type yet still reports success, with a default id; failure means that no node
// is bound.
MTypeId MFnDependencyNode::typeId(MStatus* status) const {
  auto* node = headless::As<headless::Node>(object_);
  Report(status, node ? MStatus::kSuccess : MStatus::kInvalidParameter);
  return node && node->type ? MTypeId(node->type->id) : MTypeId();
}

MString MFnDependencyNode::typeName(MStatus* status) const {
  auto* node = headless::As<headless::Node>(object_);
  Report(status, node ? MStatus::kSuccess : MStatus::kInvalidParameter);
  return node && node->type ? MString(node->type->name) : MString();
}

// Only nodes implemented by a plug-in have a user object, so the host's own nodes report
// kInvalidParameter. The node keeps ownership and destroys the object in its destructor, so the
// pointer must not outlive the node.
MPxNode* MFnDependencyNode::userNode(MStatus* status) const {
  auto* node = headless::As<headless::PluginNode>(object_);
  Report(status, node ? MStatus::kSuccess : MStatus::kInvalidParameter);
  return node ? node->user.get() : nullptr;
}

MFnDagNode::MFnDagNode(const MObject& object, MStatus* status) { Report(status, setObject(object)); }

// Needs a DAG node; for other objects the path is left as the caller passed it.
MStatus MFnDagNode::getPath(MDagPath& path) const {
  auto node = headless::SharedAs<headless::DagNode>(object_);
  if (!node) return MStatus::kInvalidParameter;
  path = MDagPath(node);
  return MStatus::kSuccess;
}
