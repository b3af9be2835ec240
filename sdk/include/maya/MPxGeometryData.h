// Base of plug-in geometry data (registered as MPxData::kGeometryData).
#pragma once

#include "maya/MPxData.h"

class MPxGeometryData : public MPxData {
 public:
  MPxGeometryData() = default;
  ~MPxGeometryData() override;
};
