// Function set on point-array data: a value object that holds an MPointArray.
#pragma once

#include "maya/MFnBase.h"
#include "maya/MPointArray.h"

class MFnPointArrayData : public MFnBase {
 public:
  MFnPointArrayData() = default;
  explicit MFnPointArrayData(const MObject& object, MStatus* status = nullptr);

  MFn::Type type() const override { return MFn::kPointArrayData; }

  // A new data object (empty, or holding a copy of points); the set attaches to it.
  MObject create(MStatus* status = nullptr);
  MObject create(const MPointArray& points, MStatus* status = nullptr);
  // The array held by the attached object, changed in place by writes through it.
  // Without an attached object: a scratch array and kInvalidParameter.
  MPointArray& array(MStatus* status = nullptr);
  MStatus set(const MPointArray& points);
  unsigned int length(MStatus* status = nullptr) const;
};
