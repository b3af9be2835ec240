// Rigid-body data of a closed fragment: what a physics engine asks for.
//
// The solid is the region the triangles enclose, integrated by the divergence
// theorem over signed tetrahedra against the box centre (far from the origin,
// products against the origin would lose the digits the sums need). A uniform
// density gives the mass; the inertia tensor is about the centre of mass, in
// mass times length squared, with the products of inertia as its off-diagonal
// entries (I_xy = -integral of x y dm). An open or inconsistently wound mesh
// gives numbers that mean little; a mesh that encloses no volume gets its box
// centre as centroid and a zero tensor.
#pragma once

#include <array>

#include "post/MeshSpan.h"

namespace post {

struct MassProperties {
  Vec3d boxMin, boxMax;       // of the points; zero for an empty mesh
  double surfaceArea = 0.0;
  double volume = 0.0;        // signed: positive for an outward-wound closed mesh
  double density = 1.0;
  double mass = 0.0;          // density * volume
  Vec3d centroid;             // centre of mass
  std::array<std::array<double, 3>, 3> inertia{};  // about the centroid, symmetric
};

MassProperties ComputeMassProperties(const MeshSpan& mesh, double density);

}  // namespace post
