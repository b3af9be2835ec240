// Edge unpinching: group the directed edges near the cut, find the undirected
// edges run twice each way, and flip one pair of their triangles.
//
// Among the four pairs (one triangle per direction) the one whose normals agree
// best is taken first: the two triangles of one sheet lie nearly in one plane,
// while a pair across the pinch meets at the angle between the sheets. The
// flip moves the surface by the volume of the tetrahedron of the quad's corners,
// which is small exactly for that flattest pair.
//
// When no sheet can be flipped, a pair whose other diagonal is an edge already
// may bound a thin tetrahedron with a third triangle there: a thin slab of the
// solid (a face lying just below the cut, under the cap) that a weld pinched by
// pulling a cap point onto the face. The flip then makes one of its triangles the
// reverse of that third one; both go, and the tetrahedron is squashed out of the
// solid, which takes the edge out of the slab's pinched side.
#include "fracture/Unpinch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "fracture/Tolerances.h"
#include "fracture/Weld.h"

namespace {

MVector Normal(const MPointArray& points, int32_t a, int32_t b, int32_t c) {
  const MPoint& pa = points[static_cast<unsigned>(a)];
  return (points[static_cast<unsigned>(b)] - pa) ^ (points[static_cast<unsigned>(c)] - pa);
}

// The corner of triangle t that is neither u nor v.
int32_t Apex(const MIntArray& triangleVertices, int32_t t, int32_t u, int32_t v) {
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t corner = triangleVertices[static_cast<unsigned>(3 * t + k)];
    if (corner != u && corner != v) return corner;
  }
  return -1;
}

void SetTriangle(MIntArray& triangleVertices, int32_t t, int32_t a, int32_t b, int32_t c) {
  triangleVertices[static_cast<unsigned>(3 * t)] = a;
  triangleVertices[static_cast<unsigned>(3 * t + 1)] = b;
  triangleVertices[static_cast<unsigned>(3 * t + 2)] = c;
}

// The triangle other than `except` with corners a b c in this cyclic order, or -1.
int32_t FindTriangle(const MIntArray& triangleVertices, int32_t a, int32_t b, int32_t c, const int32_t except[2]) {
  const int32_t count = static_cast<int32_t>(triangleVertices.length() / 3);
  for (int32_t t = 0; t < count; ++t) {
    if (t == except[0] || t == except[1]) continue;
    for (int32_t k = 0; k < 3; ++k) {
      if (triangleVertices[static_cast<unsigned>(3 * t + k)] == a &&
          triangleVertices[static_cast<unsigned>(3 * t + (k + 1) % 3)] == b &&
          triangleVertices[static_cast<unsigned>(3 * t + (k + 2) % 3)] == c) {
        return t;
      }
    }
  }
  return -1;
}

using Edge = std::pair<int32_t, int32_t>;

Edge Undirected(int32_t a, int32_t b) { return {std::min(a, b), std::max(a, b)}; }

// The undirected edges a flip must not make twice: every edge of the mesh as it
// was when the first flip was considered, less the pinched edges flipped away,
// plus the diagonals flipped in (an edge erased stays erased although other
// triangles may still run it). The literal way is a set of all of them, built
// from the whole mesh. Otherwise the changes are kept in a small ledger and an
// edge the ledger does not know is looked for among the triangles, each read as
// it was when the edges were taken (the few rewritten since are kept aside):
// the same answers for the cost of the few questions the flips ask, instead of
// a set of every edge of a mesh that may hold millions.
class KnownEdges {
 public:
  KnownEdges(const MIntArray& triangleVertices, bool literal) : triangleVertices_(triangleVertices), literal_(literal) {
    if (!literal_) return;
    for (unsigned o = 0; o + 2 < triangleVertices.length(); o += 3) {
      for (unsigned k = 0; k < 3; ++k) all_.insert(Undirected(triangleVertices[o + k], triangleVertices[o + (k + 1) % 3]));
    }
  }

  bool Contains(int32_t a, int32_t b) const {
    const Edge edge = Undirected(a, b);
    if (literal_) return all_.count(edge) != 0;
    for (auto change = changes_.rbegin(); change != changes_.rend(); ++change) {
      if (change->first == edge) return change->second;
    }
    const int32_t count = static_cast<int32_t>(triangleVertices_.length() / 3);
    for (int32_t t = 0; t < count; ++t) {
      if (HadEdge(Corners(t), edge)) return true;
    }
    return false;
  }
  void Erase(int32_t a, int32_t b) { Change(Undirected(a, b), false); }
  void Insert(int32_t a, int32_t b) { Change(Undirected(a, b), true); }
  // Called before triangle t's corners are rewritten.
  void KeepCorners(int32_t t) {
    if (literal_ || before_.count(t) != 0) return;
    before_[t] = Corners(t);
  }

 private:
  using Corners3 = std::array<int32_t, 3>;

  Corners3 Corners(int32_t t) const {
    const auto kept = before_.find(t);
    if (kept != before_.end()) return kept->second;
    return {triangleVertices_[static_cast<unsigned>(3 * t)], triangleVertices_[static_cast<unsigned>(3 * t + 1)],
            triangleVertices_[static_cast<unsigned>(3 * t + 2)]};
  }
  static bool HadEdge(const Corners3& c, const Edge& edge) {
    for (int32_t k = 0; k < 3; ++k) {
      if (Undirected(c[static_cast<size_t>(k)], c[static_cast<size_t>((k + 1) % 3)]) == edge) return true;
    }
    return false;
  }
  void Change(const Edge& edge, bool present) {
    if (literal_) {
      if (present) {
        all_.insert(edge);
      } else {
        all_.erase(edge);
      }
      return;
    }
    changes_.push_back({edge, present});
  }

  const MIntArray& triangleVertices_;
  bool literal_;
  std::set<Edge> all_;
  std::vector<std::pair<Edge, bool>> changes_;  // in order; the last one of an edge holds
  std::map<int32_t, Corners3> before_;
};

struct SheetPair {
  double alignment;
  int32_t forward, backward;  // the triangles running u->v and v->u
};

// Flips the flattest flippable pair at edge u-v, else squashes the flattest thin
// tetrahedron there (its third triangle goes to `squashed`); false when neither
// qualifies.
bool FlipFlattestPair(const MPointArray& points, MIntArray& triangleVertices, int32_t u, int32_t v,
                      const int32_t forward[2], const int32_t backward[2],
                      KnownEdges& edges, int32_t& squashed) {
  std::vector<SheetPair> pairs;
  for (int32_t i = 0; i < 2; ++i) {
    for (int32_t j = 0; j < 2; ++j) {
      // A triangle with a repeated corner, u v u or v u v, runs the edge both ways
      // and has no apex: it takes part in no pair.
      const int32_t x = Apex(triangleVertices, forward[i], u, v);
      const int32_t y = Apex(triangleVertices, backward[j], u, v);
      if (x < 0 || y < 0) continue;
      const MVector nf = Normal(points, u, v, x);
      const MVector nb = Normal(points, v, u, y);
      const double lengths = nf.length() * nb.length();
      if (!(lengths > 0.0)) continue;
      pairs.push_back({(nf * nb) / lengths, forward[i], backward[j]});
    }
  }
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const SheetPair& l, const SheetPair& r) { return l.alignment > r.alignment; });
  // Six times the volume between the old and the new pair, over twice their
  // area, against the limit: how far the flip moves the surface on average.
  const auto flat = [&points, u, v](int32_t x, int32_t y) {
    const MVector facing = Normal(points, u, v, x);
    const double sixVolume = std::fabs((points[static_cast<unsigned>(y)] - points[static_cast<unsigned>(u)]) * facing);
    return sixVolume <= fracture_tolerance::kPinchFlatness * (facing.length() + Normal(points, v, u, y).length());
  };
  for (const SheetPair& pair : pairs) {
    const int32_t x = Apex(triangleVertices, pair.forward, u, v);
    const int32_t y = Apex(triangleVertices, pair.backward, u, v);
    if (x < 0 || y < 0 || x == y || edges.Contains(x, y) || !flat(x, y)) continue;
    MVector facing = Normal(points, u, v, x);
    MVector other = Normal(points, v, u, y);
    facing.normalize();
    other.normalize();
    facing += other;
    // The quad u y v x: its triangles u->v->x and v->u->y become u->y->x and y->v->x.
    if (!(Normal(points, u, y, x) * facing > 0.0) || !(Normal(points, y, v, x) * facing > 0.0)) continue;
    edges.KeepCorners(pair.forward);
    edges.KeepCorners(pair.backward);
    SetTriangle(triangleVertices, pair.forward, u, y, x);
    SetTriangle(triangleVertices, pair.backward, y, v, x);
    edges.Erase(u, v);
    edges.Insert(x, y);
    return true;
  }
  // The tetrahedron u v x y with a third face x->v->y (or y->u->x at the other
  // end): one new triangle of the flip, y->v->x (or u->y->x), is its reverse, and
  // the other is the sum of the three old faces, so no orientation can go wrong;
  // only the volume the squash takes counts.
  for (const SheetPair& pair : pairs) {
    const int32_t x = Apex(triangleVertices, pair.forward, u, v);
    const int32_t y = Apex(triangleVertices, pair.backward, u, v);
    if (x < 0 || y < 0 || x == y || !edges.Contains(x, y) || !flat(x, y)) continue;
    const int32_t own[2] = {pair.forward, pair.backward};
    int32_t third = FindTriangle(triangleVertices, x, v, y, own);
    if (third < 0) third = FindTriangle(triangleVertices, y, u, x, own);
    if (third < 0) continue;
    edges.KeepCorners(pair.forward);
    edges.KeepCorners(pair.backward);
    SetTriangle(triangleVertices, pair.forward, u, y, x);
    SetTriangle(triangleVertices, pair.backward, y, v, x);
    squashed = third;
    return true;
  }
  return false;
}

}  // namespace

int32_t UnpinchEdges(const MPointArray& points, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags,
                     const MPlane& plane, bool literal, const std::vector<DirectedRun>* runsNearCut) {
  const int32_t count = static_cast<int32_t>(triangleVertices.length() / 3);
  std::vector<DirectedRun> collected;
  if (runsNearCut == nullptr) {
    std::vector<char> nearCut(points.length(), 0);
    for (unsigned i = 0; i < points.length(); ++i) {
      nearCut[i] = plane.distance(points[i]) <= fracture_tolerance::kSealReach;
    }
    for (int32_t t = 0; t < count; ++t) {
      for (int32_t k = 0; k < 3; ++k) {
        const int32_t from = triangleVertices[static_cast<unsigned>(3 * t + k)];
        const int32_t to = triangleVertices[static_cast<unsigned>(3 * t + (k + 1) % 3)];
        if (nearCut[static_cast<size_t>(from)] || nearCut[static_cast<size_t>(to)]) collected.push_back({from, to, t});
      }
    }
    std::sort(collected.begin(), collected.end());
  }
  const std::vector<DirectedRun>& runs = runsNearCut ? *runsNearCut : collected;
  // The two runs of (from, to) when there are exactly two, else false.
  const auto twoRuns = [&runs](int32_t from, int32_t to, int32_t out[2]) {
    const auto first = std::lower_bound(runs.begin(), runs.end(), DirectedRun{from, to, -1});
    if (first == runs.end() || first->from != from || first->to != to) return false;
    const auto last = std::upper_bound(first, runs.end(), DirectedRun{from, to, INT32_MAX});
    if (last - first != 2) return false;
    out[0] = first->triangle;
    out[1] = (first + 1)->triangle;
    return true;
  };

  std::optional<KnownEdges> edges;
  std::vector<char> flipped(static_cast<size_t>(count), 0);
  std::vector<int32_t> squashCorners;
  int32_t flips = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    const DirectedRun& run = runs[i];
    if (run.from > run.to || (i > 0 && runs[i - 1].from == run.from && runs[i - 1].to == run.to)) continue;
    int32_t forward[2], backward[2];
    if (literal) {
      if (!twoRuns(run.from, run.to, forward)) continue;
    } else {
      // Run i opens its group, so the group's length answers the first search.
      size_t past = i + 1;
      while (past < runs.size() && runs[past].from == run.from && runs[past].to == run.to) ++past;
      if (past - i != 2) continue;
      forward[0] = run.triangle;
      forward[1] = runs[i + 1].triangle;
    }
    if (!twoRuns(run.to, run.from, backward)) continue;
    // The runs were listed before any flip: a triangle flipped already is out of date.
    const bool stale = flipped[static_cast<size_t>(forward[0])] || flipped[static_cast<size_t>(forward[1])] ||
                       flipped[static_cast<size_t>(backward[0])] || flipped[static_cast<size_t>(backward[1])];
    if (stale) continue;
    if (!edges) edges.emplace(triangleVertices, literal);
    int32_t squashed = -1;
    if (!FlipFlattestPair(points, triangleVertices, run.from, run.to, forward, backward, *edges, squashed)) continue;
    for (const int32_t t : {forward[0], forward[1], backward[0], backward[1]}) flipped[static_cast<size_t>(t)] = 1;
    if (squashed >= 0) {
      // Left in place until every edge is done, so that the slots stay valid.
      flipped[static_cast<size_t>(squashed)] = 1;
      for (int32_t k = 0; k < 3; ++k) {
        squashCorners.push_back(triangleVertices[static_cast<unsigned>(3 * squashed + k)]);
      }
    }
    ++flips;
  }
  RemoveOppositeTwinsAt(std::move(squashCorners), triangleVertices, capFlags);
  return flips;
}
