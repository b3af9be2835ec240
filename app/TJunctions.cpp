// T-junction sealing by walking boundary chains along unmatched edges.
#include "app/TJunctions.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace app {
namespace {

using DirectedEdge = std::pair<int, int>;

// Walks from c back to a along unmatched edges whose ends lie on the segment
// a-c, each step nearer to a. Returns the inner points in walk order, or
// nothing when the walk does not reach a.
std::vector<int> ChainBack(const TriangleMesh& mesh, const std::multimap<int, int>& unmatchedFrom, int a, int c,
                           double sliverWidth) {
  const Vec3d origin = mesh.points[static_cast<size_t>(a)];
  const Vec3d along = mesh.points[static_cast<size_t>(c)] - origin;
  const double lengthSquared = Dot(along, along);
  if (lengthSquared == 0.0) return {};
  const double tolerance = std::max(kTJunctionTolerance * std::sqrt(lengthSquared), sliverWidth);
  auto parameter = [&](int p) { return Dot(mesh.points[static_cast<size_t>(p)] - origin, along) / lengthSquared; };

  std::vector<int> inner;
  int current = c;
  double currentParameter = 1.0;
  for (size_t steps = 0; steps <= unmatchedFrom.size(); ++steps) {
    int next = -1;
    const auto [begin, end] = unmatchedFrom.equal_range(current);
    for (auto it = begin; it != end && next < 0; ++it) {
      const int w = it->second;
      if (w == a) {
        if (!inner.empty()) return inner;
        continue;
      }
      const double s = parameter(w);
      if (!(s > 0.0 && s < currentParameter)) continue;
      const Vec3d offset = mesh.points[static_cast<size_t>(w)] - (origin + along * s);
      if (Length(offset) <= tolerance) {
        next = w;
        currentParameter = s;
      }
    }
    if (next < 0) return {};
    inner.push_back(next);
    current = next;
  }
  return {};
}

}  // namespace

int SealTJunctions(TriangleMesh& mesh, std::vector<uint8_t>& flags, double sliverWidth) {
  int sealed = 0;
  // Each round splits at least one triangle and removes at least one unmatched
  // edge for good, so the number of unmatched edges bounds the rounds.
  for (size_t round = 0;; ++round) {
    std::map<DirectedEdge, int> triangleOf;
    for (size_t t = 0; t < mesh.triangles.size(); ++t) {
      for (int c = 0; c < 3; ++c) {
        triangleOf.emplace(DirectedEdge{mesh.triangles[t][c], mesh.triangles[t][(c + 1) % 3]}, static_cast<int>(t));
      }
    }
    std::vector<DirectedEdge> unmatched;
    std::multimap<int, int> unmatchedFrom;
    for (const auto& [edge, t] : triangleOf) {
      if (!triangleOf.count({edge.second, edge.first})) {
        unmatched.push_back(edge);
        unmatchedFrom.emplace(edge.first, edge.second);
      }
    }
    if (unmatched.empty() || round > unmatched.size() + mesh.triangles.size()) return sealed;

    std::vector<char> split(mesh.triangles.size(), 0);
    bool changed = false;
    for (const auto& [a, c] : unmatched) {
      const int t = triangleOf[{a, c}];
      if (split[static_cast<size_t>(t)]) continue;
      const std::vector<int> inner = ChainBack(mesh, unmatchedFrom, a, c, sliverWidth);
      if (inner.empty()) continue;
      const auto triangle = mesh.triangles[static_cast<size_t>(t)];
      int corner = 0;
      while (triangle[corner] != a) ++corner;
      const int apex = triangle[(corner + 2) % 3];
      // Points along a->c: a, then the inner points nearest a first, then c.
      std::vector<int> row = {a};
      row.insert(row.end(), inner.rbegin(), inner.rend());
      row.push_back(c);
      mesh.triangles[static_cast<size_t>(t)] = {row[0], row[1], apex};
      for (size_t i = 1; i + 1 < row.size(); ++i) {
        mesh.triangles.push_back({row[i], row[i + 1], apex});
        flags.push_back(flags[static_cast<size_t>(t)]);
      }
      split[static_cast<size_t>(t)] = 1;
      changed = true;
      ++sealed;
    }
    if (!changed) return sealed;
  }
}

}  // namespace app
