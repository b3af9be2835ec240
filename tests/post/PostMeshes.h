// Closed, outward-wound meshes for the post-step tests, and what they share.
#pragma once

#include <cstdint>

#include "post/MeshSpan.h"

namespace post_test {

// Box [lo, hi] with every face cut into cellsPerEdge x cellsPerEdge squares.
post::OwnedMesh MakeBox(const Vec3d& lo, const Vec3d& hi, int cellsPerEdge = 1);
// The triangles of b appended to a (points renumbered, none shared).
post::OwnedMesh Concatenate(const post::OwnedMesh& a, const post::OwnedMesh& b);
// Every point p mapped to rotation * p + offset (rotation row-major).
post::OwnedMesh Transform(const post::OwnedMesh& mesh, const double rotation[3][3], const Vec3d& offset);
// Rotation by angle (radians) about a unit axis.
void AxisRotation(const Vec3d& axis, double angle, double rotation[3][3]);

// Every directed edge has exactly one opposite use.
bool IsClosed(const post::MeshSpan& mesh);

}  // namespace post_test
