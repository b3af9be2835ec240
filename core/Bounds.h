// Axis-aligned boxes in single precision.
//
// A cleared box has min = +FLT_MAX and max = -FLT_MAX on every axis, so the first
// point added becomes both corners. Double points are rounded to float first.
#pragma once

#include <cfloat>

#include "core/Vec.h"

struct Bounds3f {
  Vec3f min{FLT_MAX, FLT_MAX, FLT_MAX};
  Vec3f max{-FLT_MAX, -FLT_MAX, -FLT_MAX};

  void Clear() {
    min = Vec3f(FLT_MAX, FLT_MAX, FLT_MAX);
    max = Vec3f(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  }

  void Add(const Vec3f& p) {
    for (int i = 0; i < 3; ++i) {
      if (p[i] < min[i]) min[i] = p[i];
      if (p[i] > max[i]) max[i] = p[i];
    }
  }

  void Add(const Vec3d& p) {
    Add(Vec3f(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)));
  }

  // Touching boxes overlap.
  bool Overlaps(const Bounds3f& o) const {
    for (int i = 0; i < 3; ++i) {
      if (!(min[i] <= o.max[i] && max[i] >= o.min[i])) return false;
    }
    return true;
  }
};

struct Bounds2f {
  Vec2f min{FLT_MAX, FLT_MAX};
  Vec2f max{-FLT_MAX, -FLT_MAX};

  void Clear() {
    min = Vec2f(FLT_MAX, FLT_MAX);
    max = Vec2f(-FLT_MAX, -FLT_MAX);
  }

  void Add(const Vec2f& p) {
    if (p.x < min.x) min.x = p.x;
    if (p.y < min.y) min.y = p.y;
    if (p.x > max.x) max.x = p.x;
    if (p.y > max.y) max.y = p.y;
  }
};

static_assert(sizeof(Bounds3f) == 6 * sizeof(float), "Bounds3f is min.xyz then max.xyz");
static_assert(sizeof(Bounds2f) == 4 * sizeof(float), "Bounds2f is min.xy then max.xy");
