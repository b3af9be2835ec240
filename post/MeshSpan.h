// The read-only view of an indexed triangle mesh that the post steps take: the
// points and the triangles (three point indices each, counter-clockwise seen
// from outside). Any owner of two such lists can pass them without copying.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "core/Vec.h"

namespace post {

struct MeshSpan {
  std::span<const Vec3d> points;
  std::span<const std::array<int, 3>> triangles;
};

// An owned mesh of the same shape, what the steps return.
struct OwnedMesh {
  std::vector<Vec3d> points;
  std::vector<std::array<int, 3>> triangles;

  MeshSpan View() const { return {points, triangles}; }
};

}  // namespace post
