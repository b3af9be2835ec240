// Convex hull of a point set, the collision shape game engines take.
//
// Built with exact predicates, so the hull is convex and holds every input
// point exactly (none is strictly outside any face plane); its points are the
// extreme input points, unchanged (none lies on a face or an edge between
// others), in lexicographic order, and its triangles are wound
// counter-clockwise seen from outside, sorted. The same points in any order
// give the same hull. Points that span no volume (fewer than four, or all in
// one plane) give an empty hull.
#pragma once

#include "post/MeshSpan.h"

namespace post {

OwnedMesh ComputeConvexHull(std::span<const Vec3d> points);

}  // namespace post
