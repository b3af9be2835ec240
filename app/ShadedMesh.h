// Fragments prepared for drawing and for file formats: split by material, with
// one normal per corner.
//
// Cap (cut) triangles are flat-shaded: each gets three vertices of its own
// carrying its face normal, so cuts read as clean planes. The original surface
// is smooth-shaded within a crease angle: a corner's normal averages the
// area-weighted normals of the surface triangles around its point that turn
// less than the crease angle away from the corner's own triangle, so a rock
// stays round and a box keeps its edges. Corners with the same point and the
// same normal share a vertex.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/MeshModel.h"

namespace app {

// Surfaces turning by more than this between neighbouring triangles keep a hard edge.
inline constexpr double kCreaseAngleDegrees = 60.0;

struct ShadedPart {
  std::vector<Vec3d> positions;
  std::vector<Vec3d> normals;  // unit length, one per position
  std::vector<std::array<int, 3>> triangles;
};

struct ShadedFragment {
  std::string name;   // "fragment_<k>", k the emission index
  Vec3d centroid;     // Centroid() of the fragment, the pivot of formats that have one
  ShadedPart exterior;  // original surface, material "exterior"
  ShadedPart interior;  // cap triangles, material "interior"
  std::optional<post::MassProperties> physics;  // the fragment's, carried along for the node extras
};

ShadedFragment ShadeFragment(const Fragment& fragment, int emissionIndex);
std::vector<ShadedFragment> ShadeFragments(const std::vector<Fragment>& fragments);

}  // namespace app
