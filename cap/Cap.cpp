// TriangulateCap: constrained Delaunay triangulation of the cap points, minus the
// triangles the parity vote places outside the rim loops.
#include "cap/Cap.h"

#include <cmath>

#include "cap/ConstrainedDelaunay.h"
#include "cap/PlanarTriangulation.h"
#include "core/Bounds.h"
#include "core/ScratchArena.h"

void TriangulateCap(const ArenaList<Vec2f>& points, const ArenaList<int>& segments, ArenaList<int>& triangles) {
  if (points.num < 3 || segments.num < 6) return;
  const int64_t failuresBefore = ScratchArena::FailedAllocations();
  PlanarTriangulation store;
  if (!BuildConstrainedDelaunay(points, segments, store)) return;

  Bounds2f box;
  for (const Vec2f& p : store.points) box.Add(p);
  const float width = box.max.x - box.min.x, height = box.max.y - box.min.y;
  const float rayLength = std::sqrt(width * width + height * height);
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
