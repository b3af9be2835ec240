// TriangulateCap: constrained Delaunay triangulation of the cap points, minus the
// triangles the parity vote places outside the rim loops.
//
// A cap whose points span less than kCapWorkingDiagonal is triangulated on its
// points multiplied by a power of two that brings the span above it. The flip
// threshold is an absolute in-circle value, and in-circle values shrink with the
// fourth power of the extent: a cap a few tenths across would get no flip at all,
// every triangle would keep a super-triangle corner, and the cap would come out
// empty or partly open. Multiplying float coordinates by a power of two is exact,
// and every other decision of the triangulation (orientation signs, on-segment
// tests relative to a length, the ray vote, the centroids) comes out the same on
// the scaled points, so only the flips of small caps change; larger caps are
// triangulated on their own points.
#include "cap/Cap.h"

#include <cmath>

#include "cap/ConstrainedDelaunay.h"
#include "cap/PlanarTriangulation.h"
#include "core/Bounds.h"
#include "core/ScratchArena.h"

namespace {

float Diagonal(const ArenaList<Vec2f>& points) {
  Bounds2f box;
  for (const Vec2f& p : points) box.Add(p);
  const float width = box.max.x - box.min.x, height = box.max.y - box.min.y;
  return std::sqrt(width * width + height * height);
}

// Power-of-two exponent that brings a span of `diagonal` to at least
// kCapWorkingDiagonal; 0 for spans already as large, for a zero span, and for
// non-finite input.
int WorkingScaleExponent(float diagonal) {
  if (!(diagonal > 0.0f) || !std::isfinite(diagonal) || diagonal >= kCapWorkingDiagonal) return 0;
  int exponent = 0;
  while (std::ldexp(diagonal, exponent) < kCapWorkingDiagonal) ++exponent;
  return exponent;
}

}  // namespace

void TriangulateCap(const ArenaList<Vec2f>& points, const ArenaList<int>& segments, ArenaList<int>& triangles) {
  if (points.num < 3 || segments.num < 6) return;
  const int64_t failuresBefore = ScratchArena::FailedAllocations();
  const int exponent = WorkingScaleExponent(Diagonal(points));
  ArenaList<Vec2f> scaled;
  if (exponent > 0) {
    if (!scaled.SetNum(points.num)) return;
    for (int32_t i = 0; i < points.num; ++i) {
      scaled[i] = Vec2f(std::ldexp(points[i].x, exponent), std::ldexp(points[i].y, exponent));
    }
  }
  PlanarTriangulation store;
  if (!BuildConstrainedDelaunay(exponent > 0 ? scaled : points, segments, store)) return;

  const float rayLength = Diagonal(store.points);
  int32_t kept = 0;
  for (int32_t t = 0; t < store.triangles.num; ++t) {
    const PlanarTriangle& triangle = store.triangles[t];
    if (!triangle.alive) continue;
    const Vec2f& a = store.points[triangle.v[0]];
    const Vec2f& b = store.points[triangle.v[1]];
    const Vec2f& c = store.points[triangle.v[2]];
    const Vec2f centroid((a.x + b.x + c.x) / 3.0f, (a.y + b.y + c.y) / 3.0f);
    if (IsOutsideByRays(centroid, rayLength, segments, store.points)) {
      store.DeleteTriangle(t);
    } else {
      ++kept;
    }
  }
  if (store.outOfStorage || ScratchArena::FailedAllocations() != failuresBefore) return;

  // One request for the whole output, so that a failure appends nothing.
  const int32_t start = triangles.num;
  if (!triangles.SetNum(start + 3 * kept)) return;
  int32_t out = start;
  for (const PlanarTriangle& triangle : store.triangles) {
    if (!triangle.alive) continue;
    for (int32_t vertex : triangle.v) triangles[out++] = vertex;
  }
}
