/*
 * Names the shared value-array template for vectors, inheriting its constructors.
 */
#pragma once

#include "headless/ValueArray.h"
#include "maya/MVector.h"

class MVectorArray : public headless::ValueArray<MVector> {
 public:
  using ValueArray::ValueArray;
};
