// TriangulateCap: constrained Delaunay triangulation of the cap points, minus the
// triangles the parity vote places outside the rim loops.
//
// Every cap is triangulated on its points multiplied by the power of two that
// brings its box diagonal into [kCapWorkingDiagonal, 2 kCapWorkingDiagonal).
// Multiplying float coordinates by a power of two is exact, and the decisions
// made relative to the points (orientation signs, on-segment tests relative to a
// length, the ray vote, the centroids) come out the same on the scaled points.
// Two things do not scale with the cap, and both are why it is
// scaled. The flip threshold is an absolute in-circle value, and in-circle values
// grow with the fourth power of the extent: a cap a few tenths across would get
// no flip at all, every triangle would keep a super-triangle corner, and the cap
// would come out empty or partly open. The super-triangle's corner distance grows
// with the square of the extent: a cap tens of units across gets its corners
// thousands of units out, where point location and the tests against sides
// ending at a corner (float results) no longer separate nearly collinear points.
// On the straight runs of rim points a cut through a fan of long triangles
// leaves, such caps lost the rim segments around a point lying almost on the
// chord of its neighbours, and the fragment stayed open. In the working size
// both go as for a cap of that size, and a cap and its copies scaled by powers of
// two give the very same triangles.
#include "cap/Cap.h"

#include <cmath>

#include "cap/ConstrainedDelaunay.h"
#include "cap/PlanarPredicates.h"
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

// Power-of-two exponent that brings a span of `diagonal` into
// [kCapWorkingDiagonal, 2 kCapWorkingDiagonal); 0 for a zero span and for
// non-finite input.
int WorkingScaleExponent(float diagonal) {
  if (!(diagonal > 0.0f) || !std::isfinite(diagonal)) return 0;
  int exponent = 0;
  while (std::ldexp(diagonal, exponent) < kCapWorkingDiagonal) ++exponent;
  while (std::ldexp(diagonal, exponent) >= 2.0f * kCapWorkingDiagonal) --exponent;
  return exponent;
}

float TwiceArea(const PlanarTriangulation& store, const PlanarTriangle& t) {
  return std::fabs(Orient2D(store.points[t.v[0]], store.points[t.v[1]], store.points[t.v[2]]));
}

// A rim segment separates the inside from the outside, so at most one kept
// triangle may have it as a side. The vote tests a triangle at its centroid,
// which for a nearly flat triangle along a rim segment lies on the segment's
// line, where the ray crossings are not to be trusted; such a sliver can survive
// beside the inside triangle and double the segment. Of two kept triangles on
// one rim segment the one of smaller area is dropped. Returns how many were.
int32_t DropSecondTrianglesOnRimSegments(const ArenaList<int>& segments, PlanarTriangulation& store) {
  int32_t dropped = 0;
  for (int32_t k = 0; 2 * k + 1 < segments.num; ++k) {
    int32_t p = -1, q = -1;
    if (!SegmentEnds(segments, k, store.points.num, p, q)) continue;
    const int32_t record = store.FindEdge(p, q);
    if (record < 0) continue;
    const int32_t left = store.edges[record].left, right = store.edges[record].right;
    if (left < 0 || right < 0) continue;
    const bool leftSmaller = TwiceArea(store, store.triangles[left]) < TwiceArea(store, store.triangles[right]);
    store.DeleteTriangle(leftSmaller ? left : right);
    ++dropped;
  }
  return dropped;
}

}  // namespace

void TriangulateCap(const ArenaList<Vec2f>& points, const ArenaList<int>& segments, ArenaList<int>& triangles,
                    bool literalScans) {
  if (points.num < 3 || segments.num < 6) return;
  const int64_t failuresBefore = ScratchArena::FailedAllocations();
  const int exponent = WorkingScaleExponent(Diagonal(points));
  ArenaList<Vec2f> scaled;
  if (exponent != 0) {
    if (!scaled.SetNum(points.num)) return;
    for (int32_t i = 0; i < points.num; ++i) {
      scaled[i] = Vec2f(std::ldexp(points[i].x, exponent), std::ldexp(points[i].y, exponent));
    }
  }
  PlanarTriangulation store;
  store.literalScans = literalScans;
  if (!BuildConstrainedDelaunay(exponent != 0 ? scaled : points, segments, store)) return;

  const float rayLength = Diagonal(store.points);
  VoteIndex voteIndex;
  if (!BuildVoteIndex(segments, store.points, voteIndex)) return;
  int32_t kept = 0;
  for (int32_t t = 0; t < store.triangles.num; ++t) {
    const PlanarTriangle& triangle = store.triangles[t];
    if (!triangle.alive) continue;
    const Vec2f& a = store.points[triangle.v[0]];
    const Vec2f& b = store.points[triangle.v[1]];
    const Vec2f& c = store.points[triangle.v[2]];
    // In double: a sliver along a rim run can be thinner than the float spacing.
    const VotePoint centroid((static_cast<double>(a.x) + b.x + c.x) / 3.0,
                             (static_cast<double>(a.y) + b.y + c.y) / 3.0);
    if (IsOutsideByVote(centroid, rayLength, voteIndex)) {
      store.DeleteTriangle(t);
    } else {
      ++kept;
    }
  }
  kept -= DropSecondTrianglesOnRimSegments(segments, store);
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
