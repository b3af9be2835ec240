/*
 * Adds a coordinate-wise append to the shared value array; the using-declaration keeps the
 * inherited overloads from being hidden by it.
 */
#pragma once

#include "headless/ValueArray.h"
#include "maya/MPoint.h"

class MPointArray : public headless::ValueArray<MPoint> {
 public:
  using ValueArray::ValueArray;
  using ValueArray::append;
  MStatus append(double x, double y, double z = 0.0, double w = 1.0) { return append(MPoint(x, y, z, w)); }
};
