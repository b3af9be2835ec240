#include "fracture/SurfaceIndex.h"

#include "core/OrderedParallel.h"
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

// The sign of the volume of (a, b, c, d) when it clearly has one: 0 when it is
// within 1e-10 of the largest volume edges of these lengths could span.
int ClearOrientation(const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& d) {
  const Vec3d ab = b - a, ac = c - a, ad = d - a;
  const double volume = Dot(ab, Cross(ac, ad));
  const double margin = 1e-10 * Length(ab) * Length(ac) * Length(ad);
  return volume > margin ? 1 : volume < -margin ? -1 : 0;
}

// Some edge of `edges` crosses the plane of `face` strictly inside the face;
// sides: each corner of `edges` against that plane.
bool EdgeThroughFace(const Vec3d (&edges)[3], const int (&sides)[3], const Vec3d (&face)[3]) {
  for (int k = 0; k < 3; ++k) {
    const Vec3d& p = edges[k];
    const Vec3d& q = edges[(k + 1) % 3];
    const int sp = sides[k], sq = sides[(k + 1) % 3];
    if (sp == 0 || sq == 0 || sp == sq) continue;
    const int s0 = ClearOrientation(p, q, face[0], face[1]);
    const int s1 = ClearOrientation(p, q, face[1], face[2]);
    const int s2 = ClearOrientation(p, q, face[2], face[0]);
    if (s0 != 0 && s0 == s1 && s1 == s2) return true;
  }
  return false;
}

}  // namespace

SurfaceIndex::SurfaceIndex(const MPointArray& points, const MIntArray& triangleVertices)
    : SurfaceIndex(points, triangleVertices, ClosedByIndex(triangleVertices, points.length())) {}

SurfaceIndex::SurfaceIndex(const MPointArray& points, const MIntArray& triangleVertices, bool closed)
    : points_(points), triangleVertices_(triangleVertices), closed_(closed) {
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

int64_t SurfaceIndex::CountCrossingPairs(int threads) const {
  if (!closed_) return 0;
  // Cells in runs of about a thousand, counted on the workers and summed here.
  const int32_t cellCount = cells_[0] * cells_[1] * cells_[2];
  constexpr int32_t kCellsPerJob = 1024;
  const int32_t jobs = (cellCount + kCellsPerJob - 1) / kCellsPerJob;
  int64_t crossings = 0;
  ForEachInOrder<int64_t>(
      jobs, std::min(threads, jobs), [] {}, [] {},
      [&](int32_t job) {
        return CrossingPairsInCells(job * kCellsPerJob, std::min(cellCount, (job + 1) * kCellsPerJob));
      },
      [&](int32_t, int64_t& count) { crossings += count; });
  return crossings;
}

int64_t SurfaceIndex::CrossingPairsInCells(int32_t firstCell, int32_t endCell) const {
  const auto corner = [this](int32_t t, int k) {
    return triangleVertices_[static_cast<unsigned>(3 * t + k)];
  };
  int64_t crossings = 0;
  for (int32_t cell = firstCell; cell < endCell; ++cell) {
    const int32_t first = firstEntry_[static_cast<size_t>(cell)], end = firstEntry_[static_cast<size_t>(cell) + 1];
    for (int32_t e = first; e < end; ++e) {
      const int32_t t = cellTriangles_[static_cast<size_t>(e)];
      const Box3d& boxT = triangleBoxes_[static_cast<size_t>(t)];
      for (int32_t f = e + 1; f < end; ++f) {
        const int32_t u = cellTriangles_[static_cast<size_t>(f)];
        const Box3d& boxU = triangleBoxes_[static_cast<size_t>(u)];
        if (!Overlap(boxT, boxU)) continue;
        bool sharesCorner = false;
        for (int i = 0; i < 3; ++i) {
          for (int j = 0; j < 3; ++j) sharesCorner = sharesCorner || corner(t, i) == corner(u, j);
        }
        if (sharesCorner) continue;
        // A pair is met in every cell both reach: it is tested in the one holding
        // the low corner of the overlap of their boxes.
        const Vec3d low(std::max(boxT.lo.x, boxU.lo.x), std::max(boxT.lo.y, boxU.lo.y), std::max(boxT.lo.z, boxU.lo.z));
        if (CellIndex(CellCoordinate(low.x, 0), CellCoordinate(low.y, 1), CellCoordinate(low.z, 2)) != cell) continue;
        // Measured from one corner, so that the margins see the triangles' own digits.
        const Vec3d origin = ToVec(points_[static_cast<unsigned>(corner(t, 0))]);
        Vec3d a[3], b[3];
        for (int k = 0; k < 3; ++k) {
          a[k] = ToVec(points_[static_cast<unsigned>(corner(t, k))]) - origin;
          b[k] = ToVec(points_[static_cast<unsigned>(corner(u, k))]) - origin;
        }
        // A triangle wholly on one side of the other's plane passes through nothing.
        int sidesOfB[3], sidesOfA[3];
        for (int k = 0; k < 3; ++k) sidesOfB[k] = ClearOrientation(a[0], a[1], a[2], b[k]);
        if (sidesOfB[0] != 0 && sidesOfB[0] == sidesOfB[1] && sidesOfB[1] == sidesOfB[2]) continue;
        for (int k = 0; k < 3; ++k) sidesOfA[k] = ClearOrientation(b[0], b[1], b[2], a[k]);
        if (sidesOfA[0] != 0 && sidesOfA[0] == sidesOfA[1] && sidesOfA[1] == sidesOfA[2]) continue;
        if (EdgeThroughFace(a, sidesOfA, b) || EdgeThroughFace(b, sidesOfB, a)) ++crossings;
      }
    }
  }
  return crossings;
}
