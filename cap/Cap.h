// Cap triangulation: closes the planar hole a cut leaves in a fragment.
#pragma once

#include "core/List.h"
#include "core/Vec.h"

// Triangulates the region enclosed by the rim segments of a cap.
//
// points: the cap points in the plane's 2D frame, point i is points[i].
// segments: consecutive index pairs (2k, 2k+1) forming the rim segments; a pair
//   with equal or negative entries is ignored.
// triangles: three point indices per cap triangle are appended, counter-clockwise
//   in the 2D frame, in the order of their slot in the triangulation; existing
//   entries are left untouched.
// Nothing is appended with fewer than 3 points or fewer than three segments, when
// a point cannot be located, or when the scratch arena runs out.
void TriangulateCap(const ArenaList<Vec2f>& points, const ArenaList<int>& segments, ArenaList<int>& triangles);
