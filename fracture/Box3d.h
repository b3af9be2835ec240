// Axis-aligned boxes of doubles for the fracture's own bookkeeping (cell extents,
// input pieces, the surface grid); empty (lo above hi) until a point is added.
#pragma once

#include <algorithm>

#include "core/Vec.h"

struct Box3d {
  Vec3d lo{1e300, 1e300, 1e300};
  Vec3d hi{-1e300, -1e300, -1e300};

  void Add(const Vec3d& p) {
    lo = Vec3d(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = Vec3d(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  }
  void Add(const Box3d& b) {
    lo = Vec3d(std::min(lo.x, b.lo.x), std::min(lo.y, b.lo.y), std::min(lo.z, b.lo.z));
    hi = Vec3d(std::max(hi.x, b.hi.x), std::max(hi.y, b.hi.y), std::max(hi.z, b.hi.z));
  }
  // The box grown by d on every side.
  Box3d Grown(double d) const { return {lo - Vec3d(d, d, d), hi + Vec3d(d, d, d)}; }
};

// Closed boxes: touching counts.
inline bool Overlap(const Box3d& a, const Box3d& b) {
  return a.lo.x <= b.hi.x && b.lo.x <= a.hi.x && a.lo.y <= b.hi.y && b.lo.y <= a.hi.y && a.lo.z <= b.hi.z &&
         b.lo.z <= a.hi.z;
}

inline bool Contains(const Box3d& outer, const Box3d& inner) {
  return outer.lo.x <= inner.lo.x && outer.lo.y <= inner.lo.y && outer.lo.z <= inner.lo.z &&
         inner.hi.x <= outer.hi.x && inner.hi.y <= outer.hi.y && inner.hi.z <= outer.hi.z;
}

// The box both cover (lo above hi on some axis when they do not meet).
inline Box3d Intersection(const Box3d& a, const Box3d& b) {
  return {Vec3d(std::max(a.lo.x, b.lo.x), std::max(a.lo.y, b.lo.y), std::max(a.lo.z, b.lo.z)),
          Vec3d(std::min(a.hi.x, b.hi.x), std::min(a.hi.y, b.hi.y), std::min(a.hi.z, b.hi.z))};
}
