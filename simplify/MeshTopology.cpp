// Closed-mesh topology: twins from the edges leaving each vertex, sorted there
// (and, as the reference, from all directed edges sorted together).
#include "simplify/MeshTopology.h"

#include <algorithm>

namespace {

// Counts corners per vertex and lists them, ascending, by vertex.
void ListCornersByVertex(const std::vector<std::array<int32_t, 3>>& triangles, int32_t pointCount,
                         MeshTopology& topology) {
  const int32_t corners = static_cast<int32_t>(triangles.size()) * 3;
  // Counts go one slot up, so the running sum below turns slot p into the start of p's range and
  // slot p + 1 into its end. For a tetrahedron, {0, 3, 3, 3, 3} becomes {0, 3, 6, 9, 12}.
  topology.vertexStart.assign(pointCount + 1, 0);
  for (const auto& v : triangles) {
    for (int32_t p : v) ++topology.vertexStart[p + 1];
  }
  for (int32_t p = 0; p < pointCount; ++p) topology.vertexStart[p + 1] += topology.vertexStart[p];
  topology.cornersOf.assign(corners, -1);
  // A write cursor per vertex, copied so that vertexStart keeps the range starts. Corners are
  // visited in increasing order, which leaves each vertex's range ascending.
  std::vector<int32_t> fill(topology.vertexStart.begin(), topology.vertexStart.end() - 1);
  for (int32_t c = 0; c < corners; ++c) topology.cornersOf[fill[triangles[c / 3][c % 3]]++] = c;
}

}  // namespace

bool BuildMeshTopology(const std::vector<std::array<int32_t, 3>>& triangles, int32_t pointCount,
                       MeshTopology& topology) {
  const int32_t corners = static_cast<int32_t>(triangles.size()) * 3;
  if (corners == 0) return false;
  for (const auto& v : triangles) {
    for (int k = 0; k < 3; ++k) {
      // This has to pass before the corners are listed, because the listing indexes by vertex
      // without a check. The three comparisons around the triangle cover every pair of its
      // corners.
      if (v[k] < 0 || v[k] >= pointCount || v[k] == v[(k + 1) % 3]) return false;
    }
  }
  ListCornersByVertex(triangles, pointCount, topology);
  // The edges leaving each vertex, as (far end, corner), sorted by far end within
  // the vertex's range of cornersOf; a far end twice is a directed edge used twice.
  struct Leaving {
    int32_t to;
    int32_t corner;
  };
  // Shares the ranges of vertexStart but is reordered within them, so entry i stops matching
  // cornersOf[i] and has to carry its own corner.
  std::vector<Leaving> leaving(static_cast<size_t>(corners));
  for (int32_t p = 0; p < pointCount; ++p) {
    const int32_t begin = topology.vertexStart[p], end = topology.vertexStart[p + 1];
    for (int32_t i = begin; i < end; ++i) {
      const int32_t c = topology.cornersOf[i];
      leaving[i] = {triangles[c / 3][(c % 3 + 1) % 3], c};
    }
    std::sort(leaving.begin() + begin, leaving.begin() + end,
              [](const Leaving& a, const Leaving& b) { return a.to < b.to; });
    for (int32_t i = begin + 1; i < end; ++i) {
      if (leaving[i].to == leaving[i - 1].to) return false;
    }
  }
  topology.twin.assign(corners, -1);
  for (int32_t i = 0; i < corners; ++i) {
    const int32_t from = triangles[leaving[i].corner / 3][leaving[i].corner % 3];
    const int32_t to = leaving[i].to;
    // The edge back leaves `to`, so only that vertex's range is searched: for an edge 2 to 5, the
    // edges leaving 5 are searched for far end 2.
    const auto first = leaving.begin() + topology.vertexStart[to], last = leaving.begin() + topology.vertexStart[to + 1];
    const auto back = std::lower_bound(first, last, from, [](const Leaving& e, int32_t key) { return e.to < key; });
    // No edge runs back, so the surface is open here. With duplicates already refused, a match is
    // unique and twins point at each other.
    if (back == last || back->to != from) return false;
    topology.twin[leaving[i].corner] = back->corner;
  }
  return true;
}

bool BuildMeshTopologyBySorting(const std::vector<std::array<int32_t, 3>>& triangles, int32_t pointCount,
                                MeshTopology& topology) {
  const int32_t corners = static_cast<int32_t>(triangles.size()) * 3;
  if (corners == 0) return false;
  struct DirectedEdge {
    int64_t key;  // from << 32 | to
    int32_t corner;
  };
  std::vector<DirectedEdge> edges(corners);
  for (int32_t t = 0; t < static_cast<int32_t>(triangles.size()); ++t) {
    const auto& v = triangles[t];
    for (int k = 0; k < 3; ++k) {
      if (v[k] < 0 || v[k] >= pointCount) return false;
      if (v[k] == v[(k + 1) % 3]) return false;
      // Both ends are non-negative in any key that gets sorted, so the low half cannot spill into
      // the high one.
      edges[3 * t + k] = {(static_cast<int64_t>(v[k]) << 32) | v[(k + 1) % 3], 3 * t + k};
    }
  }
  std::sort(edges.begin(), edges.end(), [](const DirectedEdge& a, const DirectedEdge& b) { return a.key < b.key; });
  for (size_t i = 1; i < edges.size(); ++i) {
    if (edges[i].key == edges[i - 1].key) return false;
  }
  topology.twin.assign(corners, -1);
  for (const DirectedEdge& e : edges) {
    // Swaps the halves: the edge 2 to 5 has key 2 << 32 | 5 and looks for 5 << 32 | 2.
    const int64_t back = ((e.key & 0xffffffff) << 32) | (e.key >> 32);
    const auto it = std::lower_bound(edges.begin(), edges.end(), back,
                                     [](const DirectedEdge& a, int64_t key) { return a.key < key; });
    if (it == edges.end() || it->key != back) return false;
    topology.twin[e.corner] = it->corner;
  }
  ListCornersByVertex(triangles, pointCount, topology);
  return true;
}

// Walks the twins from one corner of p and compares the steps taken with p's corner count. Needs a
// topology whose build returned true. A point that no triangle uses is not a fan.
bool IsFanVertex(const MeshTopology& topology, int32_t p) {
  const int32_t count = topology.vertexStart[p + 1] - topology.vertexStart[p];
  if (count == 0) return false;
  const int32_t first = topology.cornersOf[topology.vertexStart[p]];
  int32_t steps = 0;
  int32_t c = first;
  do {
    c = NextAroundVertex(topology, c);
    // The bound on steps ends the walk even if it never meets its first corner again.
    ++steps;
  } while (c != first && steps <= count);
  // Coming back early means several fans share p: where two closed fans of three triangles touch,
  // count is 6 but the walk returns after 3 steps.
  return c == first && steps == count;
}
