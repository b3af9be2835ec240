#include "fracture/Closure.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

namespace {

// Every directed edge unique and run back once; `edges` is sorted here.
bool EdgesPairUpBySorting(std::vector<std::pair<int, int>>& edges) {
  if (edges.empty()) return false;
  std::sort(edges.begin(), edges.end());
  for (size_t e = 0; e < edges.size(); ++e) {
    const auto [a, b] = edges[e];
    if (a == b || (e + 1 < edges.size() && edges[e + 1] == edges[e]) ||
        !std::binary_search(edges.begin(), edges.end(), std::make_pair(b, a))) {
      return false;
    }
  }
  return true;
}

// The same answer from the edges listed by their start point (every id below
// idCount), each list sorted on its own: a few entries per point instead of one
// sort of millions of pairs, and the run back looked for in one short list.
bool EdgesPairUp(const std::vector<std::pair<int, int>>& edges, unsigned idCount) {
  if (edges.empty()) return false;
  std::vector<int> first(static_cast<size_t>(idCount) + 1, 0);
  for (const auto& [a, b] : edges) {
    if (a == b) return false;
    ++first[static_cast<size_t>(a) + 1];
  }
  for (size_t i = 0; i < idCount; ++i) first[i + 1] += first[i];
  std::vector<int> ends(edges.size());
  std::vector<int> fill(first.begin(), first.end() - 1);
  for (const auto& [a, b] : edges) ends[static_cast<size_t>(fill[static_cast<size_t>(a)]++)] = b;
  for (size_t a = 0; a < idCount; ++a) {
    const auto begin = ends.begin() + first[a], end = ends.begin() + first[a + 1];
    std::sort(begin, end);
    if (std::adjacent_find(begin, end) != end) return false;
  }
  for (size_t a = 0; a < idCount; ++a) {
    for (int k = first[a]; k < first[a + 1]; ++k) {
      const size_t b = static_cast<size_t>(ends[static_cast<size_t>(k)]);
      if (!std::binary_search(ends.begin() + first[b], ends.begin() + first[b + 1], static_cast<int>(a))) return false;
    }
  }
  return true;
}

// The directed edges of every triangle; false for an index outside [0, pointCount).
bool DirectedEdges(const MIntArray& triangleVertices, unsigned pointCount, std::vector<std::pair<int, int>>& edges) {
  edges.reserve(triangleVertices.length());
  for (unsigned t = 0; t + 2 < triangleVertices.length(); t += 3) {
    for (unsigned c = 0; c < 3; ++c) {
      const int v = triangleVertices[t + c];
      if (v < 0 || static_cast<unsigned>(v) >= pointCount) return false;
      edges.emplace_back(v, triangleVertices[t + (c + 1) % 3]);
    }
  }
  return true;
}

}  // namespace

bool ClosedByIndex(const MIntArray& triangleVertices, unsigned pointCount) {
  std::vector<std::pair<int, int>> edges;
  return DirectedEdges(triangleVertices, pointCount, edges) && EdgesPairUp(edges, pointCount);
}

bool ClosedByIndexBySorting(const MIntArray& triangleVertices, unsigned pointCount) {
  std::vector<std::pair<int, int>> edges;
  return DirectedEdges(triangleVertices, pointCount, edges) && EdgesPairUpBySorting(edges);
}

bool ClosedByPosition(const MPointArray& points, const MIntArray& triangleVertices) {
  // One id per distinct position: the lowest index of the points at it.
  std::vector<int> order(points.length());
  std::iota(order.begin(), order.end(), 0);
  const auto less = [&points](int a, int b) {
    const MPoint& p = points[static_cast<unsigned>(a)];
    const MPoint& q = points[static_cast<unsigned>(b)];
    if (p.x != q.x) return p.x < q.x;
    if (p.y != q.y) return p.y < q.y;
    if (p.z != q.z) return p.z < q.z;
    return a < b;
  };
  std::sort(order.begin(), order.end(), less);
  std::vector<int> id(points.length());
  for (size_t k = 0; k < order.size(); ++k) {
    const MPoint& p = points[static_cast<unsigned>(order[k])];
    const bool same = k > 0 && p.x == points[static_cast<unsigned>(order[k - 1])].x &&
                      p.y == points[static_cast<unsigned>(order[k - 1])].y &&
                      p.z == points[static_cast<unsigned>(order[k - 1])].z;
    id[static_cast<size_t>(order[k])] = same ? id[static_cast<size_t>(order[k - 1])] : order[k];
  }
  std::vector<std::pair<int, int>> edges;
  edges.reserve(triangleVertices.length());
  for (unsigned t = 0; t + 2 < triangleVertices.length(); t += 3) {
    for (unsigned c = 0; c < 3; ++c) {
      const int v = triangleVertices[t + c];
      const int w = triangleVertices[t + (c + 1) % 3];
      if (v < 0 || w < 0 || static_cast<unsigned>(v) >= points.length() || static_cast<unsigned>(w) >= points.length()) {
        return false;
      }
      edges.emplace_back(id[static_cast<size_t>(v)], id[static_cast<size_t>(w)]);
    }
  }
  return EdgesPairUp(edges, points.length());
}
