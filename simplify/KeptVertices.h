// Which vertices a lean mesh keeps.
//
// A vertex all of whose triangles lie in one region is dropped; a vertex where
// exactly two regions meet along two crease edges lies on a crease chain and is
// dropped when the chain runs straight through it. Every other vertex (three or
// more regions, more than two crease edges, a vertex whose triangles are not one
// fan, or one the caller forces) is kept. A chain between two kept vertices
// keeps what a Douglas-Peucker pass with `tolerance` keeps, so no dropped vertex
// lies farther than that from the new crease; a closed chain with no kept vertex
// is anchored at its lowest index and the vertex farthest from it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/Vec.h"
#include "simplify/MeshTopology.h"
#include "simplify/PlanarRegions.h"

// One flag per point: 1 kept, 0 dropped. Points no triangle uses are dropped.
std::vector<uint8_t> FindKeptVertices(const std::vector<Vec3d>& points, const MeshTopology& topology,
                                      const PlanarRegions& regions, const std::vector<uint8_t>& forcedKept,
                                      double tolerance);
