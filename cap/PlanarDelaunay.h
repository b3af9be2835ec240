// Planar Delaunay triangulation of the cap points inside an enclosing
// super-triangle, restored by edge flips after each insertion.
//
// During the build the store's points 0 to 2 are the super-triangle's corners and
// store point k + 3 is input point k; `RemoveSuperTriangle` ends that state, after
// which store indices are input indices.
//
// The corners sit far enough out that no triangle of input points of height 0.1
// or more over its longest side has a corner inside its circle (see
// `SuperTriangleRadius`), so the result covers the convex hull of the points
// instead of losing the flat triangles along it. Flips use the absolute in-circle
// threshold of PlanarPredicates.h, so small caps stay partly non-Delaunay.
//
// Not handled: points closer together than the caller's merge distance (0.02);
// coincident points give flat triangles.
#pragma once

#include <cstdint>

#include "cap/PlanarTriangulation.h"
#include "core/List.h"
#include "core/Vec.h"

// Height over its longest side down to which a triangle of input points is sure
// to keep every corner of the super-triangle out of its circle.
inline constexpr float kSuperTriangleClearance = 0.1f;

// Distance of the super-triangle's corners from the centre of the points' box,
// given half the box diagonal r: 2r + 4r^2 / kSuperTriangleClearance. A triangle
// of the points with longest side L <= 2r and height h over it has circumradius at
// most L^2 / (2h), so its circle stays within r + 4r^2 / h of the centre.
float SuperTriangleRadius(float halfDiagonal);

// Delaunay triangulation of `input` into the empty `store`. True on success:
// store points are the input points in order, slots 0 to m - 1 hold the alive
// triangles over input indices, the super-triangle's side records carry negative
// ends, freeTriangles is empty and vertexTriangles not built. False with fewer
// than 3 points, when a point cannot be located, or on storage failure; the store
// is then unusable.
bool BuildPlanarDelaunay(const ArenaList<Vec2f>& input, PlanarTriangulation& store);

// Inserts the input points in order (store point k + 3 for input point k),
// flipping after each insertion until no triangle has a neighbour's opposite point
// inside its circle by more than the flip threshold. A point near a side (see
// EdgeUnderPoint) splits the triangles on both sides of it when all four pieces
// turn counter-clockwise, and otherwise the triangle that holds it. False as soon
// as a point cannot be located, or on storage failure.
bool InsertPlanarPoints(const ArenaList<Vec2f>& input, PlanarTriangulation& store);

struct PlanarSplit {
  bool pointAdded = false;
  // (d, f, h), (e, g, h), (d, h, g), (f, e, h) for the record f-g with opposite
  // points d (on its left) and e (on its right); -1 for a side without triangle.
  int32_t slots[4] = {-1, -1, -1, -1};
};

// Inserts p on the side held by `record`, splitting the triangles on both sides of
// it into four. A side with a triangle on one side only has that triangle split
// in two, so that p is always appended; a record without triangles is refused.
PlanarSplit SplitPlanarEdge(PlanarTriangulation& store, int32_t record, const Vec2f& p);

struct PlanarFlip {
  bool flipped = false;
  int32_t first = -1;
  int32_t second = -1;
};

// Replaces the side shared by t1 and t2 by the other diagonal of their
// quadrilateral, creating (e, g, f) then (e, f, h). Refused (nothing changes)
// unless the quadrilateral is strictly convex.
PlanarFlip FlipPlanarEdge(PlanarTriangulation& store, int32_t t1, int32_t t2);

// Deletes every triangle touching a corner, compacts the alive triangles into the
// lowest slots (moving the last slot into each hole), replaces the points by
// `input` and lowers every record end by 3. Triangles' edge references and the
// record numbering are kept.
bool RemoveSuperTriangle(PlanarTriangulation& store, const ArenaList<Vec2f>& input);
