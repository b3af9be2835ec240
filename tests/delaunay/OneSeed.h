// A fixture shared by the flip and location tests: one seed at the origin
// inserted into a super-tetrahedron of size 100, whose faces are large enough
// that a sliver beside them is not flat by the orientation tolerance.
#pragma once

#include "core/List.h"
#include "core/Vec.h"
#include "delaunay/Delaunay.h"
#include "delaunay/Insertion.h"

// Fills `points` (the seed, then the four corners) and `tets` (the dead
// super-tetrahedron and the four records of the split); false if the seed was
// not inserted.
inline bool InsertOneSeedInLargeSuperTetrahedron(List<Vec3d>& points, List<Tetrahedron>& tets) {
  points.Append(Vec3d(0, 0, 0));
  BuildSuperTetrahedron(Vec3f(0, 0, 0), 100.0f, tets.Alloc(), points);
  tets[0].OrientFaces(points);
  return InsertPoint(points, 0, tets);
}
