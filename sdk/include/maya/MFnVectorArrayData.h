// Function set on vector-array data: a value object that holds an MVectorArray.
#pragma once

#include "maya/MFnBase.h"
#include "maya/MVectorArray.h"

class MFnVectorArrayData : public MFnBase {
 public:
  MFnVectorArrayData() = default;
  explicit MFnVectorArrayData(const MObject& object, MStatus* status = nullptr);

  MFn::Type type() const override { return MFn::kVectorArrayData; }

  MObject create(MStatus* status = nullptr);
  MObject create(const MVectorArray& vectors, MStatus* status = nullptr);
  // The array held by the attached object, changed in place by writes through it.
  // Without an attached object: a scratch array and kInvalidParameter.
  MVectorArray& array(MStatus* status = nullptr);
  MStatus set(const MVectorArray& vectors);
  unsigned int length(MStatus* status = nullptr) const;
};
