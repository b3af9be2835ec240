// Cap triangulation: closes the planar hole a cut leaves in a fragment.
//
// The cap is the constrained Delaunay triangulation of the cap points with the
// rim segments as constraints, minus the triangles that a four-ray parity vote
// places outside the rim loops. The folder's pieces, each usable on its own by
// tests and tools:
// - PlanarPredicates.h: Orient2D, InCircle, SegmentsCross, PointOnSegment and the
//   tolerances their callers use (flip threshold 0.01, on-segment tolerances);
// - PlanarTriangulation.h: the store of points, triangle slots and edge records;
// - PlanarDelaunay.h: the Delaunay build inside a super-triangle;
// - ConstrainedDelaunay.h: constraint insertion and the parity vote;
// - CapCheck.h: a checker of exact cover, used by the tests.
//
// Guarantees: for one simple closed rim, convex or concave, or a rim with nested
// hole rims, whose points keep a few tenths of a unit (and more than 0.001 of a
// segment's length) away from the segments that do not end at them, the cap
// covers exactly the region inside the loops: every rim segment is the side of
// one cap triangle, and no triangle lies outside. The flip threshold is an
// absolute in-circle value and the super-triangle grows with the square of the
// extent; every cap is therefore triangulated on its points scaled exactly by a
// power of two into the working size, so that small caps get the flips of a cap
// of that size instead of staying partly open, and large caps keep their
// super-triangle within float precision. The distances above are those of the
// working size. Points closer than the 0.02 the cap assembly merges are not
// handled.
#pragma once

#include "core/List.h"
#include "core/Vec.h"

// Every cap is triangulated on its points multiplied exactly by the power of two
// that brings their box diagonal into [kCapWorkingDiagonal, 2 kCapWorkingDiagonal),
// so that the absolute flip threshold acts on all caps as on a cap of this size.
// A cap and its copies scaled by powers of two therefore give the same triangles.
inline constexpr float kCapWorkingDiagonal = 8.0f;

// Triangulates the region enclosed by the rim segments of a cap.
//
// points: the cap points in the plane's 2D frame, point i is points[i].
// segments: consecutive index pairs (2k, 2k+1) forming the rim segments; a pair
//   with equal or negative entries, or one naming no point, is ignored, as is an
//   unpaired last entry.
// triangles: three point indices per cap triangle are appended, counter-clockwise
//   in the 2D frame, in the order of their slot in the triangulation; existing
//   entries are left untouched.
// A rim segment bounds the cap: when the vote keeps a triangle on either side of
// one, the one of smaller area (a sliver the vote could not place) is dropped.
// Nothing is appended with fewer than 3 points or fewer than three segments
// (6 entries), when a point cannot be located, or when the scratch arena runs out
// (all storage comes from the arena, which the caller has opened; the whole
// result is appended or none of it). A rim that is not closed still gets the
// triangles the vote keeps; no error is reported.
// literalScans: the store's plain scans instead of its indexes and walk (see
// PlanarTriangulation.h), the reference the tests compare with; same result.
void TriangulateCap(const ArenaList<Vec2f>& points, const ArenaList<int>& segments, ArenaList<int>& triangles,
                    bool literalScans = false);
