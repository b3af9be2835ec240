// Planar regions: maximal edge-connected sets of triangles of one material that
// lie in one plane.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/Vec.h"
#include "simplify/MeshTopology.h"

struct PlanarRegion {
  Vec3d normal;        // unit, outward: the normal of the region's largest triangle
  double offset = 0;   // Dot(normal, p) for points p of the plane
  int32_t material = 0;
};

struct PlanarRegions {
  std::vector<PlanarRegion> regions;
  std::vector<int32_t> regionOf;  // per triangle
};

// Grows regions from the largest triangle not yet taken, in order of decreasing
// area (ties by index): a neighbour across an edge joins when it has the same
// material, faces the same side and its three corners lie within `tolerance` of
// the region's plane. Degenerate triangles (no normal) join any neighbour of
// their material whose plane they lie in, or form regions of their own.
PlanarRegions FindPlanarRegions(const std::vector<Vec3d>& points,
                                const std::vector<std::array<int32_t, 3>>& triangles,
                                const std::vector<int32_t>& materials, const MeshTopology& topology,
                                double tolerance);
