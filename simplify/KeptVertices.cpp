// Vertex classification from the fans, then Douglas-Peucker along crease chains.
#include "simplify/KeptVertices.h"

#include <algorithm>

namespace {

double DistanceToSegment(const Vec3d& p, const Vec3d& a, const Vec3d& b) {
  const Vec3d ab = b - a;
  const double lengthSquared = Dot(ab, ab);
  double s = lengthSquared > 0 ? Dot(p - a, ab) / lengthSquared : 0.0;
  s = std::clamp(s, 0.0, 1.0);
  return Length(p - (a + ab * s));
}

// Keeps the vertices of chain[first..last] (exclusive ends) that stay farther than
// the tolerance from the segment between the ends, recursively.
void KeepAlongChain(const std::vector<Vec3d>& points, const std::vector<int32_t>& chain, size_t first, size_t last,
                    double tolerance, std::vector<uint8_t>& kept) {
  if (last <= first + 1) return;
  size_t farthest = first;
  double farthestDistance = -1.0;
  for (size_t i = first + 1; i < last; ++i) {
    const double d = DistanceToSegment(points[chain[i]], points[chain[first]], points[chain[last]]);
    if (d > farthestDistance) {
      farthestDistance = d;
      farthest = i;
    }
  }
  if (farthestDistance <= tolerance) return;
  kept[chain[farthest]] = 1;
  KeepAlongChain(points, chain, first, farthest, tolerance, kept);
  KeepAlongChain(points, chain, farthest, last, tolerance, kept);
}

}  // namespace

std::vector<uint8_t> FindKeptVertices(const std::vector<Vec3d>& points, const MeshTopology& topology,
                                      const PlanarRegions& regions, const std::vector<uint8_t>& forcedKept,
                                      double tolerance) {
  const int32_t pointCount = static_cast<int32_t>(points.size());
  std::vector<int32_t> vertexOfCorner(topology.twin.size());
  for (int32_t p = 0; p < pointCount; ++p) {
    for (int32_t i = topology.vertexStart[p]; i < topology.vertexStart[p + 1]; ++i) {
      vertexOfCorner[topology.cornersOf[i]] = p;
    }
  }
  // A corner's edge is a crease when the triangle across it is in another region;
  // its far end is the vertex of the twin corner (which runs back from there).
  auto isCrease = [&](int32_t corner) {
    return regions.regionOf[TriangleOf(corner)] != regions.regionOf[TriangleOf(topology.twin[corner])];
  };
  std::vector<uint8_t> kept(pointCount, 0);
  // The two crease neighbours of each vertex on a chain, -1 elsewhere.
  std::vector<std::array<int32_t, 2>> creaseNeighbours(pointCount, {-1, -1});
  for (int32_t p = 0; p < pointCount; ++p) {
    const int32_t begin = topology.vertexStart[p], end = topology.vertexStart[p + 1];
    if (begin == end) continue;
    if (forcedKept[p] || !IsFanVertex(topology, p)) {
      kept[p] = 1;
      continue;
    }
    int32_t creases = 0;
    std::array<int32_t, 2> neighbours{-1, -1};
    for (int32_t i = begin; i < end; ++i) {
      const int32_t corner = topology.cornersOf[i];
      if (!isCrease(corner)) continue;
      if (creases < 2) neighbours[creases] = vertexOfCorner[topology.twin[corner]];
      ++creases;
    }
    // Around a fan the region changes an even number of times: 0 inside a region.
    if (creases == 2) {
      creaseNeighbours[p] = neighbours;
    } else if (creases > 2) {
      kept[p] = 1;
    }
  }

  std::vector<uint8_t> visited(pointCount, 0);
  // One step along a crease chain: from current, the crease neighbour that is not
  // the one it was reached from.
  auto advance = [&](int32_t& previous, int32_t& current) {
    const auto& n = creaseNeighbours[current];
    const int32_t following = n[0] == previous ? n[1] : n[0];
    previous = current;
    current = following;
  };
  std::vector<int32_t> chain;
  auto walk = [&](int32_t start, int32_t next) {
    chain.assign(1, start);
    int32_t previous = start, current = next;
    while (!kept[current] && !visited[current] && creaseNeighbours[current][0] >= 0) {
      visited[current] = 1;
      chain.push_back(current);
      advance(previous, current);
    }
    chain.push_back(current);
    KeepAlongChain(points, chain, 0, chain.size() - 1, tolerance, kept);
  };
  // Chains between kept vertices: leave each kept vertex along its crease edges.
  for (int32_t p = 0; p < pointCount; ++p) {
    if (!kept[p]) continue;
    for (int32_t i = topology.vertexStart[p]; i < topology.vertexStart[p + 1]; ++i) {
      const int32_t corner = topology.cornersOf[i];
      if (!isCrease(corner)) continue;
      const int32_t next = vertexOfCorner[topology.twin[corner]];
      if (!kept[next] && !visited[next] && creaseNeighbours[next][0] >= 0) walk(p, next);
    }
  }
  // Closed chains without a kept vertex: anchor at the lowest index and the vertex
  // farthest from it, then treat both halves as chains.
  for (int32_t p = 0; p < pointCount; ++p) {
    if (kept[p] || visited[p] || creaseNeighbours[p][0] < 0) continue;
    std::vector<int32_t> loop{p};
    visited[p] = 1;
    int32_t previous = p, current = creaseNeighbours[p][0];
    while (current != p && creaseNeighbours[current][0] >= 0 && loop.size() <= points.size()) {
      visited[current] = 1;
      loop.push_back(current);
      advance(previous, current);
    }
    size_t farthest = 0;
    double farthestDistance = -1.0;
    for (size_t i = 1; i < loop.size(); ++i) {
      const double d = Length(points[loop[i]] - points[p]);
      if (d > farthestDistance) {
        farthestDistance = d;
        farthest = i;
      }
    }
    kept[p] = 1;
    kept[loop[farthest]] = 1;
    loop.push_back(p);
    KeepAlongChain(points, loop, 0, farthest, tolerance, kept);
    KeepAlongChain(points, loop, farthest, loop.size() - 1, tolerance, kept);
  }
  return kept;
}
