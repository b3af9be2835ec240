// Sliver sealing by walking boundary chains along the boundary edges.
//
// Each round collects the directed edges near the cut that more triangles run
// than run back, then for each such edge a->c walks back from c to a along
// boundary edges whose ends lie on the segment a-c, each step nearer to a.
// Splitting removes the edges of the chain from the boundary for good, so the
// rounds end; the round bound only guards against a table that does not shrink.
#include "fracture/SealSlivers.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "core/ScratchArena.h"
#include "fracture/Tolerances.h"
#include "fracture/Weld.h"

namespace {

// The sealing's first edge of every point, kept by the thread between calls.
struct FirstEdgeOfPoint {
  std::vector<int32_t> entries;
};

using DirectedEdge = std::pair<int32_t, int32_t>;

// The inner points of the chain from c back to a, in walk order, or nothing.
std::vector<int32_t> ChainBack(const MPointArray& points, const std::multimap<int32_t, int32_t>& boundaryFrom,
                               int32_t a, int32_t c) {
  const MPoint& origin = points[static_cast<unsigned>(a)];
  const MVector along = points[static_cast<unsigned>(c)] - origin;
  const double lengthSquared = along * along;
  if (lengthSquared == 0.0) return {};
  const double width = fracture_tolerance::SliverWidth(std::sqrt(lengthSquared));
  const auto parameter = [&](int32_t p) { return (points[static_cast<unsigned>(p)] - origin) * along / lengthSquared; };

  std::vector<int32_t> inner;
  int32_t current = c;
  double currentParameter = 1.0;
  for (size_t steps = 0; steps <= boundaryFrom.size(); ++steps) {
    int32_t next = -1;
    const auto [begin, end] = boundaryFrom.equal_range(current);
    for (auto it = begin; it != end && next < 0; ++it) {
      const int32_t w = it->second;
      if (w == a) {
        if (!inner.empty()) return inner;
        continue;
      }
      const double s = parameter(w);
      if (!(s > 0.0 && s < currentParameter)) continue;
      const MVector offset = points[static_cast<unsigned>(w)] - (origin + along * s);
      if (offset.length() <= width) {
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

// The boundary points other than a and c that lie on the segment a-c as a chain
// point would (strictly between its ends, within the sliver width of it), nearest
// a first; empty when there are none.
std::vector<int32_t> PointsAlong(const MPointArray& points, const std::vector<int32_t>& boundaryPoints, int32_t a,
                                 int32_t c) {
  const MPoint& origin = points[static_cast<unsigned>(a)];
  const MVector along = points[static_cast<unsigned>(c)] - origin;
  const double lengthSquared = along * along;
  if (lengthSquared == 0.0) return {};
  const double width = fracture_tolerance::SliverWidth(std::sqrt(lengthSquared));
  std::vector<std::pair<double, int32_t>> found;
  for (const int32_t w : boundaryPoints) {
    if (w == a || w == c) continue;
    const double s = (points[static_cast<unsigned>(w)] - origin) * along / lengthSquared;
    if (!(s > 0.0 && s < 1.0)) continue;
    if ((points[static_cast<unsigned>(w)] - (origin + along * s)).length() <= width) found.push_back({s, w});
  }
  std::sort(found.begin(), found.end());
  std::vector<int32_t> inner;
  for (const auto& [s, w] : found) inner.push_back(w);
  return inner;
}

}  // namespace

int32_t SealSlivers(const MPointArray& points, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags,
                    const MPlane& plane, bool literal, std::vector<DirectedRun>* runsNearCut,
                    const std::vector<double>* deltas) {
  std::vector<char> nearCut(points.length(), 0);
  if (deltas) {
    // The distance is the magnitude of the signed one, so the test reads the same.
    for (unsigned i = 0; i < points.length(); ++i) nearCut[i] = std::fabs((*deltas)[i]) <= fracture_tolerance::kSealReach;
  } else {
    for (unsigned i = 0; i < points.length(); ++i) {
      nearCut[i] = plane.distance(points[i]) <= fracture_tolerance::kSealReach;
    }
  }
  int32_t sealed = 0;
  // Per point: its first edge in the sorted list, -1 for none. Kept by each
  // thread with every entry at -1 between rounds and calls (a round clears the
  // entries it set), so that a round costs its edges, not a fill of every point.
  std::vector<int32_t>& firstFrom = ScratchArena::Kept<FirstEdgeOfPoint>().entries;
  if (firstFrom.size() < points.length()) firstFrom.resize(points.length(), -1);
  for (size_t round = 0;; ++round) {
    const int32_t count = static_cast<int32_t>(triangleVertices.length() / 3);
    // The directed edges with an end near the cut, sorted by (from, to). Both
    // triangles of such an edge have that end, so its reverse is among them
    // whenever it exists; a closed rim pairs every one up, and most clips end
    // after this one sort and search.
    std::vector<std::pair<DirectedEdge, int32_t>> edges;
    for (int32_t t = 0; t < count; ++t) {
      // A triangle without a corner near the cut has no such edge.
      // (One branch for the three: most triangles are far from it.)
      if ((nearCut[static_cast<size_t>(triangleVertices[3 * t])] |
           nearCut[static_cast<size_t>(triangleVertices[3 * t + 1])] |
           nearCut[static_cast<size_t>(triangleVertices[3 * t + 2])]) == 0) {
        continue;
      }
      for (int32_t k = 0; k < 3; ++k) {
        const int32_t from = triangleVertices[3 * t + k], to = triangleVertices[3 * t + (k + 1) % 3];
        if (nearCut[static_cast<size_t>(from)] || nearCut[static_cast<size_t>(to)]) edges.push_back({{from, to}, t});
      }
    }
    std::sort(edges.begin(), edges.end());
    // How many entries from position `first` on are runs of e.
    const auto runsFrom = [&edges](size_t first, const DirectedEdge& e) {
      size_t last = first;
      while (last < edges.size() && edges[last].first == e) ++last;
      return last - first;
    };
    // Where the edges from each point start, so that a reverse is found in the
    // few edges of its start point instead of by a search of all of them.
    if (!literal) {
      for (size_t i = edges.size(); i-- > 0;) {
        firstFrom[static_cast<size_t>(edges[i].first.first)] = static_cast<int32_t>(i);
      }
    }
    // Every way out of the round clears what it set.
    struct ClearFirstFrom {
      const std::vector<std::pair<DirectedEdge, int32_t>>& edges;
      std::vector<int32_t>& firstFrom;
      ~ClearFirstFrom() {
        for (const auto& entry : edges) firstFrom[static_cast<size_t>(entry.first.first)] = -1;
      }
    } clearFirstFrom{edges, firstFrom};
    // The first entry that is not below (reverse, -1), as the search would find it.
    const auto firstNotBelow = [&](const DirectedEdge& reverse) {
      if (literal) {
        const auto found =
            std::lower_bound(edges.begin(), edges.end(), std::pair<DirectedEdge, int32_t>{reverse, -1});
        return static_cast<size_t>(found - edges.begin());
      }
      const int32_t start = firstFrom[static_cast<size_t>(reverse.first)];
      if (start < 0) return edges.size();  // no edge from there: runsFrom counts none wherever it looks
      size_t at = static_cast<size_t>(start);
      while (at < edges.size() && edges[at].first.first == reverse.first && edges[at].first.second < reverse.second) {
        ++at;
      }
      return at;
    };
    std::vector<std::pair<DirectedEdge, int32_t>> boundary;
    std::multimap<int32_t, int32_t> boundaryFrom;
    for (size_t i = 0; i < edges.size(); ++i) {
      // The first triangle of a repeated directed edge stands for it.
      if (i > 0 && edges[i].first == edges[i - 1].first) continue;
      const DirectedEdge& e = edges[i].first;
      const DirectedEdge reverse = {e.second, e.first};
      const size_t reverseFirst = firstNotBelow(reverse);
      // Not only an edge without a reverse: where the rim folded back at a vertex
      // that the cap merged onto the farther of its two rim neighbours, the
      // folded side triangle runs a rim edge that a cap triangle runs too, and
      // the hole is a flat triangle through one of the two.
      if (runsFrom(i, e) <= runsFrom(reverseFirst, reverse)) continue;
      boundary.push_back(edges[i]);
      boundaryFrom.emplace(e.first, e.second);
    }
    // Nothing sealed means nothing changed: this round's edges are those of the mesh.
    const auto handOn = [&]() {
      if (sealed != 0 || runsNearCut == nullptr) return;
      runsNearCut->clear();
      runsNearCut->reserve(edges.size());
      for (const auto& [edge, t] : edges) runsNearCut->push_back({edge.first, edge.second, t});
    };
    if (boundary.empty() || round > boundary.size() + static_cast<size_t>(count)) {
      handOn();
      return sealed;
    }

    std::vector<char> split(static_cast<size_t>(count), 0);
    std::vector<int32_t> chainPoints;
    bool changed = false;
    // Splits the triangle t of a->c at the inner points (nearest a first); false
    // when the arena ran out.
    const auto splitAlong = [&](int32_t t, int32_t a, int32_t c, const std::vector<int32_t>& innerFromA) {
      int32_t corner = 0;
      while (triangleVertices[3 * t + corner] != a) ++corner;
      const int32_t apex = triangleVertices[3 * t + (corner + 2) % 3];
      // Points through the apex (the triangle lies flat along them) would give
      // pieces with two equal corners.
      if (std::find(innerFromA.begin(), innerFromA.end(), apex) != innerFromA.end()) return true;
      std::vector<int32_t> row = {a};
      row.insert(row.end(), innerFromA.begin(), innerFromA.end());
      row.push_back(c);
      const uint8_t marker = capFlags[t];
      for (size_t i = 1; i + 1 < row.size(); ++i) {
        if (capFlags.Append(marker) < 0) return false;
        triangleVertices.append(row[i]);
        triangleVertices.append(row[i + 1]);
        triangleVertices.append(apex);
      }
      triangleVertices[3 * t] = row[0];
      triangleVertices[3 * t + 1] = row[1];
      triangleVertices[3 * t + 2] = apex;
      split[static_cast<size_t>(t)] = 1;
      chainPoints.insert(chainPoints.end(), innerFromA.begin(), innerFromA.end());
      changed = true;
      ++sealed;
      return true;
    };
    for (const auto& [edge, t] : boundary) {
      const auto [a, c] = edge;
      if (split[static_cast<size_t>(t)]) continue;
      std::vector<int32_t> inner = ChainBack(points, boundaryFrom, a, c);
      if (inner.empty()) continue;
      std::reverse(inner.begin(), inner.end());
      if (!splitAlong(t, a, c, inner)) return -1;
    }
    if (!changed) {
      // No chain runs back along any boundary edge, but the two sides of a flat
      // slit may still run along one line through points of their own (a cut
      // that only grazes the solid along an edge leaves such a needle): each
      // boundary edge is split at the boundary points of the other side that lie
      // on it, until both sides run through the same points and pair up.
      std::vector<int32_t> boundaryPoints;
      for (const auto& [edge, t] : boundary) {
        boundaryPoints.push_back(edge.first);
        boundaryPoints.push_back(edge.second);
      }
      std::sort(boundaryPoints.begin(), boundaryPoints.end());
      boundaryPoints.erase(std::unique(boundaryPoints.begin(), boundaryPoints.end()), boundaryPoints.end());
      for (const auto& [edge, t] : boundary) {
        if (split[static_cast<size_t>(t)]) continue;
        const std::vector<int32_t> inner = PointsAlong(points, boundaryPoints, edge.first, edge.second);
        if (!inner.empty() && !splitAlong(t, edge.first, edge.second, inner)) return -1;
      }
    }
    if (!changed) {
      handOn();
      return sealed;
    }
    // Where the rim folded back over the triangle beside it (a chain point joined
    // to the split triangle's apex already), a piece of the split is the reverse
    // of that folded triangle; the two would give the edges to the apex four
    // triangles, so both go.
    RemoveOppositeTwinsAt(std::move(chainPoints), triangleVertices, capFlags);
  }
}
