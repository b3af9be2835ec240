/*
 * Gives the shared value array float elements, inheriting its constructors.
 */
#pragma once

#include "headless/ValueArray.h"

class MFloatArray : public headless::ValueArray<float> {
 public:
  using ValueArray::ValueArray;
};
