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

// The lanes' sign bits as bits 0-3 (lane 0 in bit 0); for a comparison's mask,
// the lanes that hold.
inline uint32_t SignBits(LaneMask lanes) {
#if defined(__SSE2__)
  return static_cast<uint32_t>(__builtin_ia32_movmskps(reinterpret_cast<Lanes>(lanes)));
#else
  uint32_t bits = 0;
  for (int k = 0; k < 4; ++k) bits |= static_cast<uint32_t>(lanes[k] < 0) << k;
  return bits;
#endif
}

// Four consecutive floats, at any alignment.
inline Lanes Load(const float* four) {
  Lanes lanes;
  __builtin_memcpy(&lanes, four, sizeof lanes);
  return lanes;
}

}  // namespace Tessivar
