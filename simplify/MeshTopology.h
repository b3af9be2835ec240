// Edge and fan topology of a closed triangle mesh, by index.
//
// Corner c = 3 t + k of triangle t stands for vertex v[k] and for the directed
// edge from v[k] to v[(k + 1) mod 3] that leaves it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct MeshTopology {
  // twin[c]: the corner whose edge runs back along corner c's edge.
  std::vector<int32_t> twin;
  // cornersOf[vertexStart[p] .. vertexStart[p + 1]): the corners at vertex p.
  std::vector<int32_t> vertexStart;
  std::vector<int32_t> cornersOf;
};

inline int32_t TriangleOf(int32_t corner) { return corner / 3; }
inline int32_t NextCorner(int32_t corner) { return corner - corner % 3 + (corner % 3 + 1) % 3; }

// Builds the topology; false when the mesh is not closed by index: a corner
// index outside [0, pointCount), a repeated corner, a directed edge used twice
// or one that no other triangle runs back. After false the topology holds
// nothing meaningful. Twins are found among the few edges that leave each
// vertex, sorted there, rather than among all edges sorted at once.
bool BuildMeshTopology(const std::vector<std::array<int32_t, 3>>& triangles, int32_t pointCount,
                       MeshTopology& topology);

// The same topology and answer from all directed edges sorted together and
// searched: the plain construction, kept as the reference BuildMeshTopology is
// tested against.
bool BuildMeshTopologyBySorting(const std::vector<std::array<int32_t, 3>>& triangles, int32_t pointCount,
                                MeshTopology& topology);

// The next corner at the same vertex, one triangle further in the fan: the edge
// that enters the vertex within corner's triangle (the previous corner's edge)
// runs back in the next triangle as the edge that leaves the vertex there.
inline int32_t NextAroundVertex(const MeshTopology& topology, int32_t corner) {
  const int32_t previous = corner - corner % 3 + (corner % 3 + 2) % 3;
  return topology.twin[previous];
}

// True when the triangles around vertex p form one fan (a disc): turning from
// any of its corners visits all of them before coming back.
bool IsFanVertex(const MeshTopology& topology, int32_t p);
