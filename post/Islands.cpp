// Island labels by union-find over the triangles, joined through manifold edges.
#include "post/Islands.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace post {
namespace {

struct DirectedEdge {
  int low, high;  // the edge's points, ordered
  int triangle;
  bool forward;   // runs from low to high in its triangle

  bool operator<(const DirectedEdge& o) const {
    if (low != o.low) return low < o.low;
    if (high != o.high) return high < o.high;
    return triangle < o.triangle;
  }
};

int FindRoot(std::vector<int>& parent, int t) {
  while (parent[static_cast<size_t>(t)] != t) {
    parent[static_cast<size_t>(t)] = parent[static_cast<size_t>(parent[static_cast<size_t>(t)])];
    t = parent[static_cast<size_t>(t)];
  }
  return t;
}

}  // namespace

std::vector<int> LabelIslands(const MeshSpan& mesh, int* islandCount) {
  const size_t triangleCount = mesh.triangles.size();
  std::vector<DirectedEdge> edges;
  edges.reserve(3 * triangleCount);
  for (size_t t = 0; t < triangleCount; ++t) {
    const std::array<int, 3>& tri = mesh.triangles[t];
    for (int c = 0; c < 3; ++c) {
      const int a = tri[static_cast<size_t>(c)], b = tri[static_cast<size_t>((c + 1) % 3)];
      edges.push_back({std::min(a, b), std::max(a, b), static_cast<int>(t), a < b});
    }
  }
  std::sort(edges.begin(), edges.end());

  std::vector<int> parent(triangleCount);
  std::iota(parent.begin(), parent.end(), 0);
  for (size_t i = 0; i < edges.size();) {
    size_t j = i + 1;
    while (j < edges.size() && edges[j].low == edges[i].low && edges[j].high == edges[i].high) ++j;
    if (j - i == 2 && edges[i].forward != edges[i + 1].forward) {
      const int a = FindRoot(parent, edges[i].triangle), b = FindRoot(parent, edges[i + 1].triangle);
      // The lower root wins, so an island's root is its lowest triangle.
      if (a != b) parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    }
    i = j;
  }

  std::vector<int> labels(triangleCount, -1);
  int count = 0;
  for (size_t t = 0; t < triangleCount; ++t) {
    const int root = FindRoot(parent, static_cast<int>(t));
    // Roots are lowest triangles, so a root is labelled before any triangle that points at it.
    labels[t] = root == static_cast<int>(t) ? count++ : labels[static_cast<size_t>(root)];
  }
  *islandCount = count;
  return labels;
}

std::vector<Island> SplitIslands(const MeshSpan& mesh) {
  int count = 0;
  const std::vector<int> labels = LabelIslands(mesh, &count);
  std::vector<Island> islands(static_cast<size_t>(count));
  // Per input point its number in the island being filled, reset after each
  // island: a point where two shells touch is copied into both.
  std::vector<int> renumbered(mesh.points.size(), -1);
  std::vector<std::vector<int>> trianglesOf(static_cast<size_t>(count));
  for (size_t t = 0; t < labels.size(); ++t) trianglesOf[static_cast<size_t>(labels[t])].push_back(static_cast<int>(t));
  for (size_t k = 0; k < islands.size(); ++k) {
    Island& island = islands[k];
    island.sourceTriangles = std::move(trianglesOf[k]);
    island.mesh.triangles.reserve(island.sourceTriangles.size());
    for (const int t : island.sourceTriangles) {
      std::array<int, 3> tri = mesh.triangles[static_cast<size_t>(t)];
      for (int& index : tri) {
        int& slot = renumbered[static_cast<size_t>(index)];
        if (slot < 0) {
          slot = static_cast<int>(island.mesh.points.size());
          island.mesh.points.push_back(mesh.points[static_cast<size_t>(index)]);
        }
        index = slot;
      }
      island.mesh.triangles.push_back(tri);
    }
    for (const int t : island.sourceTriangles) {
      for (const int index : mesh.triangles[static_cast<size_t>(t)]) renumbered[static_cast<size_t>(index)] = -1;
    }
  }
  return islands;
}

}  // namespace post
