// Status reporting shared by the host's function sets: many calls take an
// optional MStatus* that receives the result as well.
#pragma once

#include "maya/MStatus.h"

namespace headless {

// Stores value in *status when status is not null, and returns it.
inline MStatus Report(MStatus* status, MStatus value) {
  if (status) *status = value;
  return value;
}

}  // namespace headless
