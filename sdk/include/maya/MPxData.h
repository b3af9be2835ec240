// Base of plug-in data classes. The host creates them through the registered
// creator, duplicates them with copy, and identifies them by typeId and name.
#pragma once

#include "maya/MString.h"
#include "maya/MTypeId.h"

class MPxData {
 public:
  enum Type { kData = 0, kGeometryData = 1 };

  MPxData() = default;
  virtual ~MPxData();
  MPxData(const MPxData&) = delete;
  MPxData& operator=(const MPxData&) = delete;

  // Makes this object's value a copy of the source's (the host passes an object of
  // the same type).
  virtual void copy(const MPxData& source) = 0;
  virtual MTypeId typeId() const = 0;
  virtual MString name() const = 0;
};
