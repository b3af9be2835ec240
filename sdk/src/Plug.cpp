// Plugs, data blocks and data handles: the user-facing view of a node's plug states.
#include <algorithm>

#include "headless/Dag.h"
#include "headless/Data.h"
#include "headless/Scene.h"
#include "maya/MDataBlock.h"
#include "maya/MDataHandle.h"
#include "maya/MPlug.h"
#include "maya/MPlugArray.h"
#include "headless/Status.h"

using headless::Report;
using headless::AttributeImpl;
using headless::AttributeKind;
using headless::Node;

namespace {

// Looks at the attribute and then at its enclosing compounds, because a connection into a compound
// also feeds its children. With a source on a compound, setting one of its children is refused
// just as if the child itself were connected.
bool IsConnectedDestination(const Node& node, int attribute) {
  const auto& scene = headless::Scene::Instance();
  for (const AttributeImpl* a = node.type->attributes[attribute].get(); a; a = a->parent) {
    if (scene.ConnectionInto(node, a->index)) return true;
  }
  return false;
}

}  // namespace

// Leaves the plug unset when the object is no node, the node has no type, or IndexOf gives -1
// because the attribute belongs to another type. No status is reported here, so callers find out
// through isNull or a later call.
MPlug::MPlug(const MObject& node, const MObject& attribute) {
  auto impl = headless::SharedAs<Node>(node);
  if (!impl || !impl->type) return;
  const int index = impl->type->IndexOf(attribute);
  if (index < 0) return;
  node_ = std::move(impl);
  attribute_ = index;
}

// Takes the index unchecked. Callers in this file pass indexes read from the node type's attribute
// list or from an existing connection.
MPlug::MPlug(std::shared_ptr<Node> node, int attributeIndex) : node_(std::move(node)), attribute_(attributeIndex) {}

MObject MPlug::node(MStatus* status) const {
  Report(status, isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess);
  return isNull() ? MObject() : MObject(node_);
}

MObject MPlug::attribute(MStatus* status) const {
  Report(status, isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess);
  return isNull() ? MObject() : MObject(node_->type->attributes[attribute_]);
}

MString MPlug::name(MStatus* status) const {
  Report(status, isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess);
  return isNull() ? MString() : MString(node_->name + "." + node_->type->attributes[attribute_]->longName);
}

bool MPlug::isCompound() const {
  return !isNull() && node_->type->attributes[attribute_]->kind == AttributeKind::kCompound;
}

unsigned int MPlug::numChildren() const {
  return isNull() ? 0u : static_cast<unsigned int>(node_->type->attributes[attribute_]->children.size());
}

// The argument counts positions within the compound, while the stored index counts positions in
// the node type's whole attribute list. For a compound at 2 with children at 3 and 4, child(1)
// yields the plug at 4. A null plug has zero children, so the range check covers it too.
MPlug MPlug::child(unsigned int index, MStatus* status) const {
  if (index >= numChildren()) {
    Report(status, MStatus::kInvalidParameter);
    return MPlug();
  }
  Report(status, MStatus::kSuccess);
  return MPlug(node_, node_->type->attributes[attribute_]->children[index]->index);
}

bool MPlug::isChild() const { return !isNull() && node_->type->attributes[attribute_]->parent != nullptr; }

MPlug MPlug::parent(MStatus* status) const {
  if (!isChild()) {
    Report(status, MStatus::kInvalidParameter);
    return MPlug();
  }
  Report(status, MStatus::kSuccess);
  return MPlug(node_, node_->type->attributes[attribute_]->parent->index);
}

// Tests this exact attribute in both directions. A connection on the enclosing compound or on a
// child does not count here, unlike in IsConnectedDestination.
bool MPlug::isConnected() const {
  if (isNull()) return false;
  const auto& scene = headless::Scene::Instance();
  return scene.ConnectionInto(*node_, attribute_) || !scene.ConnectionsOutOf(*node_, attribute_).empty();
}

// The array is emptied before the null test, so a failed call leaves no old plugs in it. The
// source comes first, followed by the destinations. Finding no connection returns false with a
// success status.
bool MPlug::connectedTo(MPlugArray& array, bool asDst, bool asSrc, MStatus* status) const {
  array.clear();
  if (isNull()) {
    Report(status, MStatus::kInvalidParameter);
    return false;
  }
  const auto& scene = headless::Scene::Instance();
  if (asDst) {
    if (const auto* c = scene.ConnectionInto(*node_, attribute_)) array.append(MPlug(c->source, c->sourceAttribute));
  }
  if (asSrc) {
    for (const auto* c : scene.ConnectionsOutOf(*node_, attribute_)) {
      array.append(MPlug(c->destination, c->destinationAttribute));
    }
  }
  Report(status, MStatus::kSuccess);
  return array.length() > 0;
}

// Pull runs first so that the stored value is up to date before it is copied. The copy happens
// even when Pull fails, so the status must be checked before trusting the value. A null plug
// leaves the argument untouched.
MStatus MPlug::getValue(MObject& value) const {
  if (isNull()) return MStatus::kInvalidParameter;
  const MStatus status = headless::Pull(*node_, attribute_);
  value = node_->plugs[attribute_].data;
  return status;
}

MStatus MPlug::getValue(double& value) const {
  if (isNull()) return MStatus::kInvalidParameter;
  const MStatus status = headless::Pull(*node_, attribute_);
  value = node_->plugs[attribute_].number;
  return status;
}

// Numbers are stored as double and the cast drops the fraction: 2.9 gives 2 and -2.9 gives -2. A
// null plug sets the argument to 0, whereas the double overload leaves it alone.
MStatus MPlug::getValue(int& value) const {
  double number = 0.0;
  const MStatus status = getValue(number);
  value = static_cast<int>(number);
  return status;
}

MStatus MPlug::getValue(float& value) const {
  double number = 0.0;
  const MStatus status = getValue(number);
  value = static_cast<float>(number);
  return status;
}

int MPlug::asInt(MStatus* status) const {
  int value = 0;
  Report(status, getValue(value));
  return value;
}

float MPlug::asFloat(MStatus* status) const {
  float value = 0.0f;
  Report(status, getValue(value));
  return value;
}

double MPlug::asDouble(MStatus* status) const {
  double value = 0.0;
  Report(status, getValue(value));
  return value;
}

MObject MPlug::asMObject(MStatus* status) const {
  MObject value;
  Report(status, getValue(value));
  return value;
}

// A connected plug refuses the value, since its source decides what it holds. Typed data goes
// through here and numbers through SetNumber; a compound is refused by both.
MStatus MPlug::setValue(const MObject& value) {
  if (isNull() || IsConnectedDestination(*node_, attribute_)) return MStatus::kInvalidParameter;
  const AttributeImpl& a = *node_->type->attributes[attribute_];
  if (a.kind != AttributeKind::kTyped || !headless::DataFits(a, value)) return MStatus::kInvalidParameter;
  // Dependents are marked stale first and this plug's own flag is cleared last, so the value just
  // stored counts as current and is not computed over.
  headless::MarkDirty(*node_, attribute_);
  node_->plugs[attribute_].data = value;
  node_->plugs[attribute_].dirty = false;
  return MStatus::kSuccess;
}

// Values outside the limits are clamped and still report success. With limits 0 and 10, 12 is
// stored as 10 and -3 as 0. The maximum is applied last, so it wins if the two limits conflict.
MStatus MPlug::SetNumber(double value) {
  if (isNull() || IsConnectedDestination(*node_, attribute_)) return MStatus::kInvalidParameter;
  const AttributeImpl& a = *node_->type->attributes[attribute_];
  if (a.kind != AttributeKind::kNumeric) return MStatus::kInvalidParameter;
  if (a.minimum) value = std::max(value, *a.minimum);
  if (a.maximum) value = std::min(value, *a.maximum);
  headless::MarkDirty(*node_, attribute_);
  node_->plugs[attribute_].number = value;
  node_->plugs[attribute_].dirty = false;
  return MStatus::kSuccess;
}

MStatus MPlug::setValue(int value) { return SetNumber(value); }
MStatus MPlug::setValue(float value) { return SetNumber(value); }
MStatus MPlug::setValue(double value) { return SetNumber(value); }

// An attribute of another node type resolves to -1 and so matches no valid index, even if its own
// index has the same number.
bool MPlug::operator==(const MObject& attribute) const {
  return !isNull() && node_->type->IndexOf(attribute) == attribute_;
}

// Gives -1 for a block without a node, a node without a type, or an attribute of another type, and
// reports the matching status.
int MDataBlock::Index(const MObject& attribute, MStatus* status) const {
  const int index = node_ && node_->type ? node_->type->IndexOf(attribute) : -1;
  Report(status, index < 0 ? MStatus::kInvalidParameter : MStatus::kSuccess);
  return index;
}

// The status of Pull replaces the one from Index, and a usable handle comes back even if Pull
// failed. The handle gets a raw node pointer, so the node has to outlive it.
MDataHandle MDataBlock::inputValue(const MObject& attribute, MStatus* status) {
  const int index = Index(attribute, status);
  if (index < 0) return MDataHandle();
  Report(status, headless::Pull(*node_, index));
  return MDataHandle(node_.get(), index);
}

MDataHandle MDataBlock::inputValue(const MPlug& plug, MStatus* status) {
  return inputValue(plug.attribute(), status);
}

// Does not call Pull, so compute can obtain a handle to write its result without requesting the
// very value it is computing.
MDataHandle MDataBlock::outputValue(const MObject& attribute, MStatus* status) {
  const int index = Index(attribute, status);
  return index < 0 ? MDataHandle() : MDataHandle(node_.get(), index);
}

MDataHandle MDataBlock::outputValue(const MPlug& plug, MStatus* status) {
  return outputValue(plug.attribute(), status);
}

MStatus MDataBlock::setClean(const MObject& attribute) {
  MStatus status;
  const int index = Index(attribute, &status);
  if (index >= 0) headless::MarkClean(*node_, index);
  return status;
}

MStatus MDataBlock::setClean(const MPlug& plug) { return setClean(plug.attribute()); }

int MDataHandle::asInt() const { return static_cast<int>(asDouble()); }
float MDataHandle::asFloat() const { return static_cast<float>(asDouble()); }
double MDataHandle::asDouble() const { return node_ ? node_->plugs[attribute_].number : 0.0; }

MObject MDataHandle::data() const { return node_ ? node_->plugs[attribute_].data : MObject(); }

MObject MDataHandle::asMesh() const {
  MObject value = data();
  return value.hasFn(MFn::kMeshData) ? value : MObject();
}

// The object returned by data() is a temporary, and the result points into data that the plug
// still holds. Replacing the plug's data can therefore end the pointer's life.
MPxData* MDataHandle::asPluginData() const {
  const auto* plugin = headless::As<headless::PluginDataImpl>(data());
  return plugin ? plugin->data : nullptr;
}

// Accepts direct children alone: the found attribute's parent must be this handle's attribute. A
// grandchild or an unrelated attribute gives an empty handle.
MDataHandle MDataHandle::child(const MObject& attribute) const {
  if (!node_) return MDataHandle();
  const int index = node_->type->IndexOf(attribute);
  if (index < 0 || node_->type->attributes[index]->parent != node_->type->attributes[attribute_].get()) {
    return MDataHandle();
  }
  return MDataHandle(node_, index);
}

// Writes the slot directly, without the clamping, connection test or dirty marking of
// MPlug::SetNumber. Marking the result clean is a separate setClean call.
void MDataHandle::SetNumber(double value) {
  if (node_) node_->plugs[attribute_].number = value;
}

void MDataHandle::set(int value) { SetNumber(value); }
void MDataHandle::set(float value) { SetNumber(value); }
void MDataHandle::set(double value) { SetNumber(value); }

// Applies the same type check as MPlug::setValue but permits a connected plug, and leaves the
// dirty flags as they are.
MStatus MDataHandle::set(const MObject& data) {
  if (!node_) return MStatus::kInvalidParameter;
  const AttributeImpl& a = *node_->type->attributes[attribute_];
  if (a.kind != AttributeKind::kTyped || !headless::DataFits(a, data)) return MStatus::kInvalidParameter;
  node_->plugs[attribute_].data = data;
  return MStatus::kSuccess;
}

void MDataHandle::setClean() {
  if (node_) headless::MarkClean(*node_, attribute_);
}
