// Function set that creates mesh-data values.
#pragma once

#include "maya/MFnBase.h"

class MFnMeshData : public MFnBase {
 public:
  MFnMeshData() = default;
  explicit MFnMeshData(const MObject& object, MStatus* status = nullptr);

  MFn::Type type() const override { return MFn::kMeshData; }
  // A new, empty mesh-data object; the function set attaches to it.
  MObject create(MStatus* status = nullptr);
};
