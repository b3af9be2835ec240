/*
 * Names the shared value-array template for plugs, inheriting its constructors.
 */
#pragma once

#include "headless/ValueArray.h"
#include "maya/MPlug.h"

class MPlugArray : public headless::ValueArray<MPlug> {
 public:
  using ValueArray::ValueArray;
};
