// Attribute function sets: creating attribute definitions and setting their flags.
#include "headless/Graph.h"
#include "maya/MFnAttribute.h"
#include "headless/Status.h"

using headless::Report;
using headless::AttributeImpl;
using headless::AttributeKind;

namespace {

// Any function set other than the typed and compound ones falls through to numeric, so a new kind
// of attribute needs its own case here.
AttributeKind KindOf(MFn::Type functionSet) {
  switch (functionSet) {
    case MFn::kTypedAttribute: return AttributeKind::kTyped;
    case MFn::kCompoundAttribute: return AttributeKind::kCompound;
    default: return AttributeKind::kNumeric;
  }
}

// The pointer to member lets one helper carry the null check for all five flag setters below;
// without an attribute nothing is written.
MStatus SetFlag(AttributeImpl* a, bool AttributeImpl::*flag, bool state) {
  if (!a) return MStatus::kInvalidParameter;
  a->*flag = state;
  return MStatus::kSuccess;
}

}  // namespace

MFnAttribute::MFnAttribute(const MObject& object, MStatus* status) { Report(status, setObject(object)); }

// Looked up again on each call rather than cached, so it follows whatever object_ refers to now.
// The methods below treat null as "no attribute attached".
AttributeImpl* MFnAttribute::impl() const { return headless::As<AttributeImpl>(object_); }

// Shared first step of the create methods: makes the definition, names it and attaches this
// function set to it. The callers then fill in the kind-specific fields through impl().
MObject MFnAttribute::Create(const MString& fullName, const MString& briefName, MStatus* status) {
  if (fullName.length() == 0 || briefName.length() == 0) {
    // Detaching matters: the callers test impl() after this call, and a previously attached
    // attribute would otherwise receive the new type and default.
    object_ = MObject();
    Report(status, MStatus::kInvalidParameter);
    return MObject();
  }
  auto a = std::make_shared<AttributeImpl>();
  // type() is virtual, so the kind follows the derived function set on which create was called.
  a->kind = KindOf(type());
  a->longName = fullName.str();
  a->shortName = briefName.str();
  // The returned handle and the function set share one definition, so flags set afterwards through
  // the function set show in the handle the caller already holds.
  object_ = MObject(a);
  Report(status, MStatus::kSuccess);
  return object_;
}

MString MFnAttribute::name() const { return impl() ? impl()->longName : ""; }
MString MFnAttribute::shortName() const { return impl() ? impl()->shortName : ""; }

// These readers also give false when no attribute is attached, so false alone does not prove that
// the flag is off.
bool MFnAttribute::isReadable() const { return impl() && impl()->readable; }
bool MFnAttribute::isWritable() const { return impl() && impl()->writable; }
bool MFnAttribute::isStorable() const { return impl() && impl()->storable; }
bool MFnAttribute::isHidden() const { return impl() && impl()->hidden; }
bool MFnAttribute::isConnectable() const { return impl() && impl()->connectable; }
MStatus MFnAttribute::setReadable(bool state) { return SetFlag(impl(), &AttributeImpl::readable, state); }
MStatus MFnAttribute::setWritable(bool state) { return SetFlag(impl(), &AttributeImpl::writable, state); }
MStatus MFnAttribute::setStorable(bool state) { return SetFlag(impl(), &AttributeImpl::storable, state); }
MStatus MFnAttribute::setHidden(bool state) { return SetFlag(impl(), &AttributeImpl::hidden, state); }
MStatus MFnAttribute::setConnectable(bool state) { return SetFlag(impl(), &AttributeImpl::connectable, state); }

MFnNumericAttribute::MFnNumericAttribute(const MObject& object, MStatus* status) {
  Report(status, setObject(object));
}

MObject MFnNumericAttribute::create(const MString& fullName, const MString& briefName,
                                    MFnNumericData::Type unitType, double defaultValue, MStatus* status) {
  MObject object = Create(fullName, briefName, status);
  // Null when Create refused the names; the status is already reported then, and the null object
  // is returned.
  if (AttributeImpl* a = impl()) {
    a->numericType = unitType;
    a->defaultNumber = defaultValue;
  }
  return object;
}

MFnNumericData::Type MFnNumericAttribute::unitType(MStatus* status) const {
  Report(status, impl() ? MStatus::kSuccess : MStatus::kInvalidParameter);
  return impl() ? static_cast<MFnNumericData::Type>(impl()->numericType) : MFnNumericData::kInvalid;
}

// Only stores the number; it is not compared with the minimum or maximum here.
MStatus MFnNumericAttribute::setDefault(double value) {
  if (!impl()) return MStatus::kInvalidParameter;
  impl()->defaultNumber = value;
  return MStatus::kSuccess;
}

MStatus MFnNumericAttribute::getDefault(double& value) const {
  if (!impl()) return MStatus::kInvalidParameter;
  value = impl()->defaultNumber;
  return MStatus::kSuccess;
}

MStatus MFnNumericAttribute::setMin(double value) {
  if (!impl()) return MStatus::kInvalidParameter;
  // The limit is optional: assigning it is what makes hasMin true, so a minimum of 0 stays
  // distinct from having no minimum.
  impl()->minimum = value;
  return MStatus::kSuccess;
}

MStatus MFnNumericAttribute::setMax(double value) {
  if (!impl()) return MStatus::kInvalidParameter;
  impl()->maximum = value;
  return MStatus::kSuccess;
}

bool MFnNumericAttribute::hasMin() const { return impl() && impl()->minimum.has_value(); }
bool MFnNumericAttribute::hasMax() const { return impl() && impl()->maximum.has_value(); }

MStatus MFnNumericAttribute::getMin(double& value) const {
  // Covers both a missing attribute and an unset limit; value is left untouched in either case.
  if (!hasMin()) return MStatus::kInvalidParameter;
  value = *impl()->minimum;
  return MStatus::kSuccess;
}

MStatus MFnNumericAttribute::getMax(double& value) const {
  if (!hasMax()) return MStatus::kInvalidParameter;
  value = *impl()->maximum;
  return MStatus::kSuccess;
}

MFnTypedAttribute::MFnTypedAttribute(const MObject& object, MStatus* status) { Report(status, setObject(object)); }

MObject MFnTypedAttribute::create(const MString& fullName, const MString& briefName, MFnData::Type dataType,
                                  MStatus* status) {
  // A null default means the attribute starts without a data object; the overload below still runs
  // its checks on it.
  return create(fullName, briefName, dataType, MObject::kNullObj, status);
}

MObject MFnTypedAttribute::create(const MString& fullName, const MString& briefName, MFnData::Type dataType,
                                  const MObject& defaultData, MStatus* status) {
  // A temporary definition carrying just the fields that describe the type, so the default can be
  // checked with DataFits before a real attribute is made.
  AttributeImpl probe;
  probe.kind = AttributeKind::kTyped;
  probe.dataType = dataType;
  // Plug-in data is refused here because this overload has no type id to say which data type is
  // meant; the overload taking an MTypeId serves that case.
  if (dataType == MFnData::kPlugin || !headless::DataFits(probe, defaultData)) {
    object_ = MObject();
    Report(status, MStatus::kInvalidParameter);
    return MObject();
  }
  MObject object = Create(fullName, briefName, status);
  if (AttributeImpl* a = impl()) {
    a->dataType = dataType;
    // Stores the handle, not a copy of the data: MObject copies share their object, so a later
    // change to that data object is a change to the default as well.
    a->defaultData = defaultData;
  }
  return object;
}

MObject MFnTypedAttribute::create(const MString& fullName, const MString& briefName, const MTypeId& dataTypeId,
                                  const MObject& defaultData, MStatus* status) {
  AttributeImpl probe;
  probe.kind = AttributeKind::kTyped;
  probe.dataType = MFnData::kPlugin;
  probe.pluginDataId = dataTypeId.id();
  // The data type must already be registered when this runs. A plug-in whose node initializer
  // creates such an attribute therefore has to call registerData before registerNode.
  if (!headless::Registry::Instance().FindDataType(dataTypeId.id()) || !headless::DataFits(probe, defaultData)) {
    object_ = MObject();
    Report(status, MStatus::kInvalidParameter);
    return MObject();
  }
  MObject object = Create(fullName, briefName, status);
  if (AttributeImpl* a = impl()) {
    a->dataType = MFnData::kPlugin;
    a->pluginDataId = dataTypeId.id();
    a->defaultData = defaultData;
  }
  return object;
}

MFnData::Type MFnTypedAttribute::attrType(MStatus* status) const {
  Report(status, impl() ? MStatus::kSuccess : MStatus::kInvalidParameter);
  return impl() ? static_cast<MFnData::Type>(impl()->dataType) : MFnData::kInvalid;
}

MStatus MFnTypedAttribute::getDefault(MObject& defaultData) const {
  if (!impl()) return MStatus::kInvalidParameter;
  // Hands out the shared default object itself, which is null if the attribute was created without
  // one. On failure defaultData is not touched.
  defaultData = impl()->defaultData;
  return MStatus::kSuccess;
}

MFnCompoundAttribute::MFnCompoundAttribute(const MObject& object, MStatus* status) {
  Report(status, setObject(object));
}

MObject MFnCompoundAttribute::create(const MString& fullName, const MString& briefName, MStatus* status) {
  return Create(fullName, briefName, status);
}

// Puts an attribute under this compound. Refused when either side already has an owner, when the
// child already has a parent, or when it is the compound itself. Adding the same child twice thus
// fails the second time, because the first call set its parent.
MStatus MFnCompoundAttribute::addChild(const MObject& child) {
  AttributeImpl* compound = impl();
  auto attribute = headless::SharedAs<AttributeImpl>(child);
  if (!compound || compound->owner || !attribute || attribute->parent || attribute->owner ||
      attribute.get() == compound) {
    return MStatus::kInvalidParameter;
  }
  // The parent link is a plain pointer while the children list shares ownership, so the two
  // directions form no ownership cycle. Both must be set together, since the check above relies on
  // parent.
  attribute->parent = compound;
  compound->children.push_back(attribute);
  return MStatus::kSuccess;
}

unsigned int MFnCompoundAttribute::numChildren(MStatus* status) const {
  // The status tells the two zeros apart: success for a compound without children,
  // kInvalidParameter when nothing is attached.
  Report(status, impl() ? MStatus::kSuccess : MStatus::kInvalidParameter);
  return impl() ? static_cast<unsigned int>(impl()->children.size()) : 0u;
}

MObject MFnCompoundAttribute::child(unsigned int index, MStatus* status) const {
  // The index is unsigned, so one upper bound is enough: with two children, 0 and 1 are valid and
  // 2 is refused. Children are numbered in the order addChild received them.
  if (!impl() || index >= impl()->children.size()) {
    Report(status, MStatus::kInvalidParameter);
    return MObject();
  }
  Report(status, MStatus::kSuccess);
  return MObject(impl()->children[index]);
}
