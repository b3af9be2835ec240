// Island split: a mesh broken into its connected shells.
//
// Two triangles belong to the same island when they share an edge that is used
// exactly twice, once in each direction. An edge used by more triangles (two
// shells touching along a line) or by one (a hole) joins nothing, and a shared
// point alone joins nothing either, so shells that merely touch stay apart.
// Islands are numbered in the order of their lowest triangle: island 0 holds
// triangle 0, and a connected mesh is one island equal to the input.
#pragma once

#include <vector>

#include "post/MeshSpan.h"

namespace post {

// Per triangle the island it belongs to (0..count-1); count is written to islandCount.
std::vector<int> LabelIslands(const MeshSpan& mesh, int* islandCount);

// One island as a mesh of its own: its points renumbered in order of first use,
// its triangles in input order, and for each triangle the input triangle it
// came from (so per-triangle data can follow).
struct Island {
  OwnedMesh mesh;
  std::vector<int> sourceTriangles;
};

// The islands of the mesh, numbered as LabelIslands does.
std::vector<Island> SplitIslands(const MeshSpan& mesh);

}  // namespace post
