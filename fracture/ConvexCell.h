// The extent of a convex cell within a box, from the exact intersection of the
// box with the cell's half-spaces: the box's faces as polygons clipped plane by
// plane in double precision, each cut closed by the polygon of its crossing
// points. No tolerance, merge or triangulation: a quick bound for where a cell
// can reach, not a fragment.
#pragma once

#include <vector>

#include "fracture/SurfaceIndex.h"
#include "maya/MPlane.h"

// The box of the part of `box` on the kept side (signed distance at most 0) of
// every plane; false when nothing of it is left.
bool ConvexCellExtent(const Box3d& box, const std::vector<MPlane>& planes, Box3d& extent);
