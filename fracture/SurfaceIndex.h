// Where the input surface is, for deciding before any clip that a cell cannot
// meet it: a uniform grid over the input triangles' boxes, built once per
// fracture evaluation and only read afterwards (safe to share between threads).
//
// A cell whose box no triangle box reaches lies wholly inside or wholly outside a
// closed input; one ray from the box decides which. Both answers are
// conservative: a box is said to miss the surface only when every triangle box
// misses it, and a side is given only when the ray crosses no edge, vertex or
// edge-on triangle; otherwise the caller cuts the cell the literal way.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Vec.h"
#include "fracture/Box3d.h"
#include "maya/MIntArray.h"
#include "maya/MPointArray.h"

class SurfaceIndex {
 public:
  enum class Side { kInside, kOutside, kUnsure };

  // points and triangleVertices (three point indices per triangle) as the driver
  // reads them; both must outlive the index.
  SurfaceIndex(const MPointArray& points, const MIntArray& triangleVertices);
  // closed: what ClosedByIndex says of them, when the caller knows it already.
  SurfaceIndex(const MPointArray& points, const MIntArray& triangleVertices, bool closed);

  // Every directed edge is run back exactly once by another triangle: a closed,
  // consistently wound surface, the only kind whose inside a ray can tell.
  bool Closed() const { return closed_; }

  // Some triangle's box overlaps the box (closed boxes: touching counts).
  bool Reaches(const Box3d& box) const;

  // Inside when a ray from p along +x crosses the surface once more outwards than
  // inwards, outside when as often; unsure for any other count (an inside-out or
  // open surface) and whenever the ray meets an edge, a vertex or a triangle
  // seen edge-on. Only meaningful on a closed surface and for p off it.
  Side SideOf(const Vec3d& p) const;

  // Pairs of triangles that share no corner and pass through each other: an edge
  // of one crosses the other's plane strictly inside it. Every sign is taken
  // only beyond a margin of about 1e-10 relative to the edges involved, so
  // triangles that touch, or nearly do, are not counted: only a surface that
  // truly intersects itself gives a count. A pair that crosses exactly through
  // an edge or a corner is not counted either; the crossing still shows through
  // the pairs beside it unless all of it is that degenerate.
  // 0 on a surface that is not closed (no grid). Counted on `threads` workers.
  int64_t CountCrossingPairs(int threads = 1) const;

 private:
  int32_t CellCoordinate(double value, int axis) const;
  int64_t CrossingPairsInCells(int32_t firstCell, int32_t endCell) const;
  int32_t CellIndex(int32_t i, int32_t j, int32_t k) const { return (k * cells_[1] + j) * cells_[0] + i; }

  const MPointArray& points_;
  const MIntArray& triangleVertices_;
  bool closed_ = false;
  Box3d bounds_;
  int32_t cells_[3] = {1, 1, 1};
  Vec3d cellSize_;
  std::vector<Box3d> triangleBoxes_;
  std::vector<int32_t> firstEntry_;  // per grid cell, its first entry in cellTriangles_; one more at the end
  std::vector<int32_t> cellTriangles_;
};
