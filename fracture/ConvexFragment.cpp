#include "fracture/ConvexFragment.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fracture/ConvexCell.h"
#include "fracture/MissedNeighbours.h"

namespace {

// Twice the area over the summed squared sides: 0 for a flat triangle, sqrt(3)/6
// for an equilateral one, whatever its size.
double Shape(const Vec3d& a, const Vec3d& b, const Vec3d& c) {
  const double sides = Dot(b - a, b - a) + Dot(c - b, c - b) + Dot(a - c, a - c);
  return sides > 0.0 ? Length(Cross(b - a, c - a)) / sides : 0.0;
}

// The polytope's vertices and its face corners as a flat list of vertex uses,
// as the box proof and the nearer-seed check read a mesh.
void ReadVertices(const ConvexPolytope& polytope, MPointArray& points, MIntArray& vertexUses) {
  points.clear();
  for (const Vec3d& p : polytope.vertices) points.append(p.x, p.y, p.z);
  vertexUses.clear();
  for (const int32_t v : polytope.corners) vertexUses.append(v);
}

}  // namespace

void TriangulateConvexPolygon(const std::vector<Vec3d>& points, const int32_t* corners, int32_t count,
                              MIntArray& triangleVertices) {
  if (count < 3) return;
  const auto point = [&](int32_t i) -> const Vec3d& { return points[static_cast<size_t>(corners[i])]; };
  const size_t n = static_cast<size_t>(count);
  // best[i * n + j]: the worst shape of the best triangulation of corners i..j
  // closed by the side i-j; apex[i * n + j]: its triangle's third corner.
  std::vector<double> best(n * n, std::numeric_limits<double>::infinity());
  std::vector<int32_t> apex(n * n, -1);
  for (int32_t span = 2; span < count; ++span) {
    for (int32_t i = 0; i + span < count; ++i) {
      const int32_t j = i + span;
      double chosen = -1.0;
      for (int32_t k = i + 1; k < j; ++k) {
        const double shape = std::min({Shape(point(i), point(k), point(j)), best[static_cast<size_t>(i) * n + static_cast<size_t>(k)],
                                       best[static_cast<size_t>(k) * n + static_cast<size_t>(j)]});
        if (shape > chosen) {
          chosen = shape;
          apex[static_cast<size_t>(i) * n + static_cast<size_t>(j)] = k;
        }
      }
      best[static_cast<size_t>(i) * n + static_cast<size_t>(j)] = chosen;
    }
  }
  std::vector<std::pair<int32_t, int32_t>> pending{{0, count - 1}};
  while (!pending.empty()) {
    const auto [i, j] = pending.back();
    pending.pop_back();
    if (j - i < 2) continue;
    const int32_t k = apex[static_cast<size_t>(i) * n + static_cast<size_t>(j)];
    triangleVertices.append(corners[i]);
    triangleVertices.append(corners[k]);
    triangleVertices.append(corners[j]);
    pending.push_back({k, j});
    pending.push_back({i, k});
  }
}

bool BuildConvexFragment(int32_t s, const CellStartInputs& cells, const SeedIndex* seedIndex, const Box3d& box,
                         ConvexFragment& fragment) {
  const ConvexClipTolerances tolerances{kConvexFragmentTolerance, kConvexFragmentTolerance};
  fragment = ConvexFragment();
  std::vector<int32_t> cutBy;
  fragment.planes = CellPlanes(s, cells, &cutBy);
  ConvexPolytope polytope = BoxPolytope(box);
  for (const MPlane& plane : fragment.planes) {
    if (!ClipConvexPolytope(polytope, plane, tolerances)) return false;
  }
  MIntArray vertexUses;
  ReadVertices(polytope, fragment.points, vertexUses);
  if (!ClearOfBoxFaces(fragment.points, box)) return false;
  if (seedIndex) {
    // The added planes only cut the proven cell further: the proof holds.
    std::sort(cutBy.begin(), cutBy.end());
    std::vector<int32_t> nearer;
    for (;;) {
      SeedsNearerThanOwn(s, cells.seeds, *seedIndex, cells.shrinking, fragment.points, vertexUses, cutBy, nearer);
      if (nearer.empty()) break;
      for (const int32_t j : nearer) {
        MPlane plane;
        BisectorPlane(cells.seeds[s], cells.seeds[j], cells.shrinking, plane);
        fragment.planes.push_back(plane);
        ++fragment.missedNeighbourPlanes;
        if (!ClipConvexPolytope(polytope, plane, tolerances)) return false;
      }
      cutBy.insert(cutBy.end(), nearer.begin(), nearer.end());
      std::sort(cutBy.begin(), cutBy.end());
      ReadVertices(polytope, fragment.points, vertexUses);
    }
  }
  for (int32_t f = 0; f < polytope.FaceCount(); ++f) {
    TriangulateConvexPolygon(polytope.vertices, polytope.corners.data() + polytope.faceStart[f],
                             polytope.faceStart[f + 1] - polytope.faceStart[f], fragment.triangleVertices);
  }
  // All cap: a cell inside the input is cap only.
  fragment.capFlags.assign(fragment.triangleVertices.length() / 3u, 1);
  return true;
}
