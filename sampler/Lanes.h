// Four single-precision lanes for the sampler's 4-wide loops (leaf triangle tests,
// split costs). Operations are lane-wise IEEE arithmetic, so a lane computes bit
// for bit what the same expression computes on a scalar float (contraction into
// fused multiply-adds is off for the whole project). Comparisons give a mask of
// all ones per true lane.
#pragma once

#include <cstdint>

namespace Tessivar {

using Lanes = float __attribute__((vector_size(16)));
using LaneMask = int32_t __attribute__((vector_size(16)));

inline Lanes Broadcast(float x) { return Lanes{x, x, x, x}; }

// Four consecutive floats, at any alignment.
inline Lanes Load(const float* four) {
  Lanes lanes;
  __builtin_memcpy(&lanes, four, sizeof lanes);
  return lanes;
}

}  // namespace Tessivar
