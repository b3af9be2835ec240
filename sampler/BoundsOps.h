// The box operations the kd-tree build needs beyond those of Bounds3f itself,
// all in single precision.
#pragma once

#include "core/Bounds.h"

namespace Tessivar {

// Per axis, min := min(min, other.min) and max := max(max, other.max).
inline void AddBounds(Bounds3f& box, const Bounds3f& other) {
  for (int a = 0; a < 3; ++a) {
    if (other.min[a] < box.min[a]) box.min[a] = other.min[a];
    if (other.max[a] > box.max[a]) box.max[a] = other.max[a];
  }
}

// max - min per axis (negative for the empty box).
inline Vec3f Size(const Bounds3f& box) { return box.max - box.min; }

// (x*y + x*z + y*z) * 2 with (x, y, z) = Size(box).
inline float SurfaceArea(const Bounds3f& box) {
  const Vec3f s = Size(box);
  return (s.x * s.y + s.x * s.z + s.y * s.z) * 2.0f;
}

}  // namespace Tessivar
