#include "fracture/SurfaceIndex.h"

#include "fracture/Closure.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kMaxCellsPerAxis = 1024;

Vec3d ToVec(const MPoint& p) { return Vec3d(p.x, p.y, p.z); }

// The (y, z) edge function of u -> v at p, always evaluated from the
// lexicographically smaller end: the two triangles of a shared edge then see
// exactly opposite values, so a ray off the edge crosses exactly one of them.
double EdgeFunction(const Vec3d& u, const Vec3d& v, double py, double pz) {
  const bool swap = v.y < u.y || (v.y == u.y && v.z < u.z);
  const Vec3d& a = swap ? v : u;
  const Vec3d& b = swap ? u : v;
  const double f = (b.y - a.y) * (pz - a.z) - (b.z - a.z) * (py - a.y);
  return swap ? -f : f;
}

}  // namespace

SurfaceIndex::SurfaceIndex(const MPointArray& points, const MIntArray& triangleVertices)
    : points_(points), triangleVertices_(triangleVertices) {
  const int32_t triangles = static_cast<int32_t>(triangleVertices.length() / 3u);
  triangleBoxes_.resize(static_cast<size_t>(triangles));
  for (int32_t t = 0; t < triangles; ++t) {
    Box3d& box = triangleBoxes_[static_cast<size_t>(t)];
    for (int c = 0; c < 3; ++c) {
      const int v = triangleVertices[static_cast<unsigned>(3 * t + c)];
      if (v < 0 || static_cast<unsigned>(v) >= points.length()) continue;  // then not closed
      box.Add(ToVec(points[static_cast<unsigned>(v)]));
    }
    bounds_.Add(box);
  }

  closed_ = ClosedByIndex(triangleVertices, points.length());
  if (!closed_) return;  // only closed surfaces are ever asked

  // About one triangle per grid cell, cells as near cubes as the box allows.
  const Vec3d extent = bounds_.hi - bounds_.lo;
  const double largest = std::max({extent.x, extent.y, extent.z, 1e-300});
  double cellLength = largest / std::cbrt(static_cast<double>(triangles));
  const double volume = extent.x * extent.y * extent.z;
  if (volume > 0.0) cellLength = std::cbrt(volume / triangles);
  for (int axis = 0; axis < 3; ++axis) {
    const double cells = std::ceil(extent[axis] / cellLength);
    cells_[axis] = static_cast<int32_t>(std::clamp(cells, 1.0, static_cast<double>(kMaxCellsPerAxis)));
    cellSize_[axis] = extent[axis] > 0.0 ? extent[axis] / cells_[axis] : 1.0;
  }

  const size_t cellCount = static_cast<size_t>(cells_[0]) * cells_[1] * cells_[2];
  firstEntry_.assign(cellCount + 1, 0);
  const auto forEachCell = [this](const Box3d& box, auto&& visit) {
    const int32_t i0 = CellCoordinate(box.lo.x, 0), i1 = CellCoordinate(box.hi.x, 0);
    const int32_t j0 = CellCoordinate(box.lo.y, 1), j1 = CellCoordinate(box.hi.y, 1);
    const int32_t k0 = CellCoordinate(box.lo.z, 2), k1 = CellCoordinate(box.hi.z, 2);
    for (int32_t k = k0; k <= k1; ++k) {
      for (int32_t j = j0; j <= j1; ++j) {
        for (int32_t i = i0; i <= i1; ++i) visit(CellIndex(i, j, k));
      }
    }
  };
  for (const Box3d& box : triangleBoxes_) forEachCell(box, [this](int32_t cell) { ++firstEntry_[static_cast<size_t>(cell) + 1]; });
  for (size_t c = 0; c < cellCount; ++c) firstEntry_[c + 1] += firstEntry_[c];
  cellTriangles_.resize(static_cast<size_t>(firstEntry_[cellCount]));
  std::vector<int32_t> fill(firstEntry_.begin(), firstEntry_.end() - 1);
  for (int32_t t = 0; t < triangles; ++t) {
    forEachCell(triangleBoxes_[static_cast<size_t>(t)],
                [&](int32_t cell) { cellTriangles_[static_cast<size_t>(fill[static_cast<size_t>(cell)]++)] = t; });
  }
}

int32_t SurfaceIndex::CellCoordinate(double value, int axis) const {
  const double cell = std::floor((value - bounds_.lo[axis]) / cellSize_[axis]);
  return static_cast<int32_t>(std::clamp(cell, 0.0, static_cast<double>(cells_[axis] - 1)));
}

bool SurfaceIndex::Reaches(const Box3d& box) const {
  if (triangleBoxes_.empty() || !Overlap(box, bounds_)) return false;
  if (!closed_) return true;  // no grid: every box may be reached
  const int32_t i0 = CellCoordinate(box.lo.x, 0), i1 = CellCoordinate(box.hi.x, 0);
  const int32_t j0 = CellCoordinate(box.lo.y, 1), j1 = CellCoordinate(box.hi.y, 1);
  const int32_t k0 = CellCoordinate(box.lo.z, 2), k1 = CellCoordinate(box.hi.z, 2);
  for (int32_t k = k0; k <= k1; ++k) {
    for (int32_t j = j0; j <= j1; ++j) {
      for (int32_t i = i0; i <= i1; ++i) {
        const int32_t cell = CellIndex(i, j, k);
        for (int32_t e = firstEntry_[static_cast<size_t>(cell)]; e < firstEntry_[static_cast<size_t>(cell) + 1]; ++e) {
          if (Overlap(box, triangleBoxes_[static_cast<size_t>(cellTriangles_[static_cast<size_t>(e)])])) return true;
        }
      }
    }
  }
  return false;
}

SurfaceIndex::Side SurfaceIndex::SideOf(const Vec3d& p) const {
  if (!closed_) return Side::kUnsure;
  if (p.x > bounds_.hi.x || p.y < bounds_.lo.y || p.y > bounds_.hi.y || p.z < bounds_.lo.z || p.z > bounds_.hi.z) {
    return Side::kOutside;  // the ray meets nothing
  }
  const int32_t start = p.x < bounds_.lo.x ? 0 : CellCoordinate(p.x, 0);
  const int32_t j = CellCoordinate(p.y, 1), k = CellCoordinate(p.z, 2);
  int winding = 0;
  for (int32_t i = start; i < cells_[0]; ++i) {
    const int32_t cell = CellIndex(i, j, k);
    for (int32_t e = firstEntry_[static_cast<size_t>(cell)]; e < firstEntry_[static_cast<size_t>(cell) + 1]; ++e) {
      const int32_t t = cellTriangles_[static_cast<size_t>(e)];
      const Box3d& box = triangleBoxes_[static_cast<size_t>(t)];
      // A triangle spans a run of cells along the ray: test it in the first one only.
      if (i != std::max(start, CellCoordinate(box.lo.x, 0))) continue;
      if (p.y < box.lo.y || p.y > box.hi.y || p.z < box.lo.z || p.z > box.hi.z || box.hi.x < p.x) continue;
      const Vec3d a = ToVec(points_[static_cast<unsigned>(triangleVertices_[static_cast<unsigned>(3 * t)])]);
      const Vec3d b = ToVec(points_[static_cast<unsigned>(triangleVertices_[static_cast<unsigned>(3 * t + 1)])]);
      const Vec3d c = ToVec(points_[static_cast<unsigned>(triangleVertices_[static_cast<unsigned>(3 * t + 2)])]);
      const double facing = (b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y);  // x of the normal
      if (facing == 0.0) return Side::kUnsure;  // edge-on, and p's line lies in its box
      const double fa = EdgeFunction(b, c, p.y, p.z);
      const double fb = EdgeFunction(c, a, p.y, p.z);
      const double fc = EdgeFunction(a, b, p.y, p.z);
      if (fa == 0.0 || fb == 0.0 || fc == 0.0) return Side::kUnsure;  // through an edge or a vertex
      if ((fa > 0.0) != (fb > 0.0) || (fa > 0.0) != (fc > 0.0)) continue;
      const double hitX = (fa * a.x + fb * b.x + fc * c.x) / (fa + fb + fc);
      if (hitX == p.x) return Side::kUnsure;
      if (hitX > p.x) winding += facing > 0.0 ? 1 : -1;
    }
  }
  if (winding == 1) return Side::kInside;
  if (winding == 0) return Side::kOutside;
  return Side::kUnsure;
}
