// Function set on matrix data: a value object that holds an MMatrix.
#pragma once

#include "maya/MFnBase.h"
#include "maya/MMatrix.h"

class MFnMatrixData : public MFnBase {
 public:
  MFnMatrixData() = default;
  explicit MFnMatrixData(const MObject& object, MStatus* status = nullptr);

  MFn::Type type() const override { return MFn::kMatrixData; }

  // A new data object holding the identity (or the given matrix).
  MObject create(MStatus* status = nullptr);
  MObject create(const MMatrix& matrix, MStatus* status = nullptr);
  MStatus set(const MMatrix& matrix);
  // The matrix held; the identity and kInvalidParameter without an attached object.
  MMatrix matrix(MStatus* status = nullptr) const;
};
