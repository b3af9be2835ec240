// The fragment of a cell inside the input (CellStart::kBoxInside), built
// directly as the convex polytope it is instead of by cutting a box mesh with
// the general clipper: the cell's box clipped by the cell planes in double
// precision (ConvexCell.h), then by the bisectors of the seeds its vertices lie
// nearer to than to their own (MissedNeighbours.h) until there are none, every
// face triangulated and every triangle marked as cap. The result is closed by
// index, its vertices lie on its planes and its volume is the exact volume of
// the cell: none of the clipper's merges (0.01 to 0.02) apply.
//
// The start keeps its proof: cut by the cell planes, the polytope must lie clear
// of the box's faces (ClearOfBoxFaces), or the cell is not built this way.
#pragma once

#include <cstdint>
#include <vector>

#include "fracture/CellStart.h"
#include "fracture/SeedIndex.h"
#include "maya/MIntArray.h"
#include "maya/MPlane.h"
#include "maya/MPointArray.h"

// A vertex within this distance of a plane lies on it (kept, not split), and
// corners of a cut closer than it merge. In working units, where cells span
// about 32: far above the rounding of coordinates (1e-13 at 400 units), far
// below any distance a fragment is measured by.
inline constexpr double kConvexFragmentTolerance = 1e-9;

struct ConvexFragment {
  MPointArray points;
  MIntArray triangleVertices;     // counter-clockwise seen from outside
  std::vector<uint8_t> capFlags;  // one per triangle, all 1
  std::vector<MPlane> planes;     // every plane the box was cut by, in order: cell planes, then missed neighbours'
  int missedNeighbourPlanes = 0;
};

// Builds seed s's fragment from `box` (the cell box of its StartChoice).
// seedIndex null: no check for missed neighbours. False when the start is not
// proven: a cut left nothing or could not be closed, or the cell planes left
// some of the box's faces; the cell must then be cut another way.
bool BuildConvexFragment(int32_t s, const CellStartInputs& cells, const SeedIndex* seedIndex, const Box3d& box,
                         ConvexFragment& fragment);

// Triangles of a convex polygon (corner indices into points, in order) that
// make its smallest triangle as well shaped as it can be (by twice the area over
// the summed squared sides), appended to triangleVertices in the polygon's
// winding. Corners on a straight run get no triangle of zero area unless every
// triangulation has one.
void TriangulateConvexPolygon(const std::vector<Vec3d>& points, const int32_t* corners, int32_t count,
                              MIntArray& triangleVertices);
