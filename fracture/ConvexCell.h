// Convex cells as polytopes: a box clipped plane by plane in double precision,
// its vertices shared by index between the faces, so that the result stays
// closed by index through every cut. Each clip sorts the vertices by side with a
// tolerance (onPlane: within it a vertex lies on the plane and is kept as the
// cut's corner), gives every edge it crosses one new vertex shared by the edge's
// two faces, and closes the cut by one polygon face. Corners of the new face
// closer than the merge distance are merged into one, in every face at once.
//
// Two uses: a quick bound for where a cell can reach (no tolerance, no merge),
// and the fragment of a cell inside the input (ConvexFragment.h).
#pragma once

#include <cstdint>
#include <vector>

#include "core/Vec.h"
#include "fracture/Box3d.h"
#include "maya/MPlane.h"

// Faces are polygons of vertex indices, counter-clockwise seen from outside,
// stored face after face: face f's corners are corners[faceStart[f]] up to
// corners[faceStart[f + 1]] (faceStart holds one entry more than there are faces).
struct ConvexPolytope {
  std::vector<Vec3d> vertices;
  std::vector<int32_t> corners;
  std::vector<int32_t> faceStart;

  int32_t FaceCount() const { return static_cast<int32_t>(faceStart.size()) - 1; }
};

// The box as eight vertices and six quadrilaterals.
ConvexPolytope BoxPolytope(const Box3d& box);

// How a clip tells sides and merges corners, in the plane's units.
struct ConvexClipTolerances {
  double onPlane = 0.0;  // |signed distance| at most this: on the plane, kept, not split
  double merge = 0.0;    // corners of the cut closer than this become one
};

// Keeps the part of the polytope on the kept side of the plane (signed distance
// at most onPlane); unused vertices are dropped and the rest renumbered in the
// order they come. A plane that leaves every vertex kept changes nothing. False
// when nothing with volume is left (no vertex below -onPlane), or when the cut
// cannot be closed by one polygon (its rim is not one loop, a merge folds a
// face); the polytope is then left in an unspecified state.
bool ClipConvexPolytope(ConvexPolytope& polytope, const MPlane& plane, const ConvexClipTolerances& tolerances);

// The box of the part of `box` on the kept side (signed distance at most 0) of
// every plane; false when nothing of it is left.
bool ConvexCellExtent(const Box3d& box, const std::vector<MPlane>& planes, Box3d& extent);
