// Function sets on attribute definitions. An attribute is created by one of the
// kinds below, given its flags, and then added to a node type by MPxNode::addAttribute
// in that type's initializer.
//
// Flag defaults: readable, writable, storable and connectable on, hidden off.
// Creating refuses (kInvalidParameter, null object) an empty long or short name.
#pragma once

#include "maya/MFnBase.h"
#include "maya/MFnData.h"
#include "maya/MFnNumericData.h"
#include "maya/MObject.h"
#include "maya/MStatus.h"
#include "maya/MString.h"
#include "maya/MTypeId.h"

namespace headless {
class AttributeImpl;
}

class MFnAttribute : public MFnBase {
 public:
  MFnAttribute() = default;
  explicit MFnAttribute(const MObject& object, MStatus* status = nullptr);

  MFn::Type type() const override { return MFn::kAttribute; }

  MString name() const;
  MString shortName() const;

  bool isReadable() const;
  bool isWritable() const;
  bool isStorable() const;
  bool isHidden() const;
  bool isConnectable() const;
  MStatus setReadable(bool state);
  MStatus setWritable(bool state);
  MStatus setStorable(bool state);
  MStatus setHidden(bool state);
  MStatus setConnectable(bool state);

 protected:
  headless::AttributeImpl* impl() const;
  // Creates an attribute of the function set's kind, attaches to it and returns it.
  MObject Create(const MString& fullName, const MString& briefName, MStatus* status);
};

class MFnNumericAttribute : public MFnAttribute {
 public:
  MFnNumericAttribute() = default;
  explicit MFnNumericAttribute(const MObject& object, MStatus* status = nullptr);

  MFn::Type type() const override { return MFn::kNumericAttribute; }

  MObject create(const MString& fullName, const MString& briefName, MFnNumericData::Type unitType,
                 double defaultValue = 0.0, MStatus* status = nullptr);
  MFnNumericData::Type unitType(MStatus* status = nullptr) const;
  MStatus setDefault(double value);
  MStatus getDefault(double& value) const;
  // Values set through a plug are clamped to [minimum, maximum].
  MStatus setMin(double value);
  MStatus setMax(double value);
  bool hasMin() const;
  bool hasMax() const;
  MStatus getMin(double& value) const;
  MStatus getMax(double& value) const;
};

class MFnTypedAttribute : public MFnAttribute {
 public:
  MFnTypedAttribute() = default;
  explicit MFnTypedAttribute(const MObject& object, MStatus* status = nullptr);

  MFn::Type type() const override { return MFn::kTypedAttribute; }

  MObject create(const MString& fullName, const MString& briefName, MFnData::Type dataType,
                 MStatus* status = nullptr);
  // defaultData must fit the type (kInvalidParameter otherwise); every new node
  // gets its own copy of it.
  MObject create(const MString& fullName, const MString& briefName, MFnData::Type dataType,
                 const MObject& defaultData, MStatus* status = nullptr);
  // An attribute holding plug-in data of a registered data type; an unknown id is
  // refused (kInvalidParameter).
  MObject create(const MString& fullName, const MString& briefName, const MTypeId& dataTypeId,
                 const MObject& defaultData = MObject::kNullObj, MStatus* status = nullptr);
  MFnData::Type attrType(MStatus* status = nullptr) const;
  MStatus getDefault(MObject& defaultData) const;
};

class MFnCompoundAttribute : public MFnAttribute {
 public:
  MFnCompoundAttribute() = default;
  explicit MFnCompoundAttribute(const MObject& object, MStatus* status = nullptr);

  MFn::Type type() const override { return MFn::kCompoundAttribute; }

  MObject create(const MString& fullName, const MString& briefName, MStatus* status = nullptr);
  // Appends a child; refused for a child that already has a parent or belongs to
  // a node type, and once the compound itself belongs to one.
  MStatus addChild(const MObject& child);
  unsigned int numChildren(MStatus* status = nullptr) const;
  MObject child(unsigned int index, MStatus* status = nullptr) const;
};
