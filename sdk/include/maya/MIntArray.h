/*
 * Names the shared value-array template for int elements, inheriting its constructors.
 */
#pragma once

#include "headless/ValueArray.h"

class MIntArray : public headless::ValueArray<int> {
 public:
  using ValueArray::ValueArray;
};
