// Function set on plug-in data: a value object holding an MPxData of a registered
// data type.
#pragma once

#include "maya/MFnBase.h"
#include "maya/MTypeId.h"

class MPxData;

class MFnPluginData : public MFnBase {
 public:
  MFnPluginData() = default;
  explicit MFnPluginData(const MObject& object, MStatus* status = nullptr);

  MFn::Type type() const override { return MFn::kPluginData; }

  // A new data object made by the registered creator of that type id; the set
  // attaches to it. An unknown id gives a null object and kInvalidParameter.
  MObject create(const MTypeId& typeId, MStatus* status = nullptr);
  // The plug-in's object inside the attached data, or null and kInvalidParameter.
  MPxData* data(MStatus* status = nullptr) const;
  MTypeId typeId(MStatus* status = nullptr) const;
};
