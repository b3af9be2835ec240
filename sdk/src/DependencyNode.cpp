#include "headless/Dag.h"
#include "headless/Scene.h"
#include "maya/MFnDependencyNode.h"

MFnDependencyNode::MFnDependencyNode(const MObject& object, MStatus* status) {
  const MStatus result = setObject(object);
  if (status) *status = result;
}

MString MFnDependencyNode::name(MStatus* status) const {
  auto* node = headless::As<headless::Node>(object_);
  if (status) *status = node ? MStatus::kSuccess : MStatus::kInvalidParameter;
  return node ? MString(node->name) : MString();
}

MString MFnDependencyNode::setName(const MString& name, MStatus* status) {
  auto* node = headless::As<headless::Node>(object_);
  if (!node || name.length() == 0) {
    if (status) *status = MStatus::kInvalidParameter;
    return MString();
  }
  if (status) *status = MStatus::kSuccess;
  return headless::Scene::Instance().Rename(*node, name.str());
}
