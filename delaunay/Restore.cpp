// The flip loop that restores the empty-sphere property after a split, the
// choice of flip for one non-Delaunay pair, and the literal insertion of a seed.
//
// The loop examines records last-in first-out. It is bounded by a flip budget
// per insertion because the flip rules can cycle on seeds with cospherical and
// coplanar subsets (a regular grid); when the budget runs out the remaining
// records are left unexamined. Every flip either completes or changes nothing,
// so the mesh stays a tessellation with intact links either way.
#include <cmath>
#include <cstring>
#include <limits>

#include "delaunay/Insertion.h"
#include "delaunay/Predicates.h"

namespace {

// Queues records with the orientations their flip computed (none when null).
void Push(FlipStack& stack, const List<Tetrahedron>& tetrahedra, const int32_t* records, int count,
          const double* orientations = nullptr) {
  for (int k = 0; k < count; ++k) {
    PendingRecord entry;
    entry.record = records[k];
    std::memcpy(entry.corners, tetrahedra[records[k]].vertices, sizeof(entry.corners));
    entry.orientation = orientations ? orientations[k] : std::numeric_limits<double>::quiet_NaN();
    stack.pending.Append(entry);
  }
}

// 3-2 flip around the first edge (p0, p1), (p1, p2), (p2, p0) of the shared face
// whose two other faces lead to one common third record. Returns whether such an
// edge was found (whether or not the flip itself succeeded).
bool TryFlip32(int32_t t, int32_t u, int32_t p, int32_t d, const int32_t s[3], List<Tetrahedron>& tetrahedra,
               const List<Vec3d>& points, FlipStack& stack) {
  for (int k = 0; k < 3; ++k) {
    const int32_t e0 = s[k], e1 = s[(k + 1) % 3];
    const int ft = tetrahedra[t].FindFace(e0, e1, p);
    const int fu = tetrahedra[u].FindFace(e1, e0, d);
    if (ft < 0 || fu < 0) continue;
    const int32_t w = tetrahedra[t].neighbours[ft];
    if (w < 0 || tetrahedra[u].neighbours[fu] != w) continue;
    int32_t out[2];
    FlipOrientations orientations;
    orientations.outwardBelow = stack.outwardBelow;
    if (Flip32(t, u, w, tetrahedra, points, out, stack.written, stack.links, &orientations)) {
      ++stack.flips;
      Push(stack, tetrahedra, out, 2, orientations.values);
    }
    return true;
  }
  return false;
}

void TryFlip23(int32_t t, int32_t u, List<Tetrahedron>& tetrahedra, const List<Vec3d>& points, FlipStack& stack) {
  int32_t out[3];
  FlipOrientations orientations;
  orientations.outwardBelow = stack.outwardBelow;
  if (Flip23(t, u, tetrahedra, points, out, stack.written, stack.links, &orientations)) {
    ++stack.flips;
    Push(stack, tetrahedra, out, 3, orientations.values);
  }
}

// The mandatory flip of record t, flat because p lies on the plane of its face
// s shared with u (far corner d). The 2-3 flip makes the three records joining
// the edges of s to p and d; when the segment p-d passes beyond an edge of s
// the record on that edge comes out inverted and overlaps its neighbours for
// good, so p, which then lies next to that edge rather than on the face, splits
// the edge's ring instead. Which side is inside comes from d's side of s: the
// orientations of (edge, p, d) all take the sign opposite to it when the
// segment crosses s.
void FlipFlatRecord(int32_t t, int32_t u, int32_t p, int32_t d, const int32_t s[3], List<Tetrahedron>& tetrahedra,
                    const List<Vec3d>& points, FlipStack& stack) {
  const Vec3d &pp = points[p], &pd = points[d];
  const double side = Orient3D(points[s[0]], points[s[1]], points[s[2]], pd);
  const int32_t edges[3][2] = {{s[0], s[2]}, {s[2], s[1]}, {s[1], s[0]}};
  int beyond = 0, crossed = -1;
  for (int k = 0; k < 3; ++k) {
    const double o = Orient3D(points[edges[k][0]], points[edges[k][1]], pp, pd);
    if ((side > 0.0 && o > 0.0) || (side < 0.0 && o < 0.0)) {
      ++beyond;
      crossed = k;
    }
  }
  // With d on the plane, or the segment through the face, its edges or corners
  // (zero orientations), the 2-3 flip makes no inverted record.
  if (side == 0.0 || beyond == 0) {
    TryFlip23(t, u, tetrahedra, points, stack);
    return;
  }
  if (beyond > 1) return;
  List<int32_t> out(32);
  if (!SplitEdgeRing(p, t, edges[crossed][0], edges[crossed][1], tetrahedra, points, out, stack.written)) return;
  ++stack.flips;
  Push(stack, tetrahedra, out.items, out.num);
}

// The 4-4 cases: p, d and edge (e0, e1) of the shared face are coplanar.
void TryFlip44(int32_t t, int32_t u, int32_t p, int32_t d, int32_t e0, int32_t e1, List<Tetrahedron>& tetrahedra,
               const List<Vec3d>& points, FlipStack& stack) {
  const int ft = tetrahedra[t].FindFace(e0, e1, p);
  const int fu = tetrahedra[u].FindFace(e1, e0, d);
  if (ft < 0 || fu < 0) return;
  const int32_t nt = tetrahedra[t].neighbours[ft];
  const int32_t nu = tetrahedra[u].neighbours[fu];
  if (nt < 0 || nu < 0 || !tetrahedra[nt].IsLive() || !tetrahedra[nu].IsLive()) return;
  if (tetrahedra[nt].FindSharedFace(tetrahedra[nu], true) < 0) return;
  const int32_t x = tetrahedra[t].OppositeVertex(ft);
  const int gy = tetrahedra[nt].FindFace(e0, e1, p);
  if (x < 0 || gy < 0) return;
  const int32_t y = tetrahedra[nt].OppositeVertex(gy);
  if (y < 0) return;
  int32_t out[4];
  bool nonConvex = false;
  const bool done = IsCoplanar(points[e0], points[e1], points[x], points[y])
                        ? Flip44(t, u, nt, nu, tetrahedra, points, out, stack.written, &nonConvex)
                        : Flip44(t, nt, u, nu, tetrahedra, points, out, stack.written, &nonConvex);
  if (nonConvex) ++stack.skippedFlips44;
  if (!done) return;
  ++stack.flips;
  Push(stack, tetrahedra, out, 4);
}

// Orient3D of a popped record's corners in slot order, and whether it decides
// the orientation of every reordering of them (OrientationDecidesReorderings
// with the flip loop's rounding bound; never with the infinite default).
struct RecordOrientation {
  double value;
  bool decidesReorderings;
};

// In the derived form the value a flip computed for the same corners is taken
// over.
RecordOrientation OrientationOf(const Tetrahedron& c, const PendingRecord& entry, const List<Vec3d>& points,
                                const FlipStack& stack) {
  if (stack.orientationTests == OrientationTests::kDerived && !std::isnan(entry.orientation) &&
      std::memcmp(entry.corners, c.vertices, sizeof(entry.corners)) == 0) {
    return {entry.orientation, OrientationDecidesReorderings(entry.orientation, stack.orientationBound)};
  }
  const double value =
      Orient3D(points[c.vertices[0]], points[c.vertices[1]], points[c.vertices[2]], points[c.vertices[3]]);
  return {value, OrientationDecidesReorderings(value, stack.orientationBound)};
}

// Sign of the reordering that takes c's slots to the ids (a, b, d0, d1): +1 for
// an even one, -1 for an odd one, 0 when the ids are not c's four corners each
// once.
int ReorderingSign(const Tetrahedron& c, int32_t a, int32_t b, int32_t d0, int32_t d1) {
  using namespace tetrahedron_detail;
  const Ids4 v = LoadIds(c.vertices);
  const int masks[4] = {LaneMask(v == a), LaneMask(v == b), LaneMask(v == d0), LaneMask(v == d1)};
  if ((masks[0] | masks[1] | masks[2] | masks[3]) != 0xF) return 0;
  int slot[4];
  for (int k = 0; k < 4; ++k) {
    if (masks[k] == 0 || (masks[k] & (masks[k] - 1)) != 0) return 0;  // not exactly one slot
    slot[k] = __builtin_ctz(static_cast<unsigned>(masks[k]));
  }
  int inversions = 0;
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) inversions += slot[i] > slot[j] ? 1 : 0;
  }
  return (inversions & 1) ? -1 : 1;
}

// InSphere of the points with ids a..e, from the kept lifted values if any.
double InSphereOf(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, const List<Vec3d>& points,
                  const double* lifted) {
  if (!lifted) return InSphere(points[a], points[b], points[c], points[d], points[e]);
  const double w[5] = {lifted[a], lifted[b], lifted[c], lifted[d], lifted[e]};
  return InSphereLifted(points[a], points[b], points[c], points[d], points[e], w);
}

// Empty-sphere test of record c (orientation as computed at its pop) against
// the far corner o of its neighbour.
bool NeedsFlip(const Tetrahedron& c, const RecordOrientation& orientation, int32_t o, const List<Vec3d>& points,
               const double* lifted) {
  const Vec3d& p0 = points[c.vertices[0]];
  const Vec3d& p1 = points[c.vertices[1]];
  const Vec3d& p2 = points[c.vertices[2]];
  const Vec3d& p3 = points[c.vertices[3]];
  // The flatness test (IsFlat) and the second orientation test read this one value.
  if (orientation.value == 0.0) return true;
  // Slots (0, 2, 1, 3) are an odd reordering.
  const bool swappedNotNegative =
      orientation.decidesReorderings ? orientation.value < 0.0 : Orient3D(p0, p2, p1, p3) >= 0.0;
  const int32_t* v = c.vertices;
  if (swappedNotNegative && InSphereOf(v[0], v[2], v[1], v[3], o, points, lifted) > 0.0) return true;
  if (orientation.value >= 0.0) return InSphereOf(v[0], v[1], v[2], v[3], o, points, lifted) > 0.0;
  return false;
}

// Whether record c, with corner p across face fu of neighbour u (far corner
// o), is inverted: p lies inside u's half-space behind that face, by more than
// the orientation tolerance. Exact insertion never makes such a record; a seed
// accepted up to the inside tolerance beyond a large face does, as a sliver too
// thick to count as flat. Its circumsphere lies on its own side, so the
// empty-sphere test keeps it, and it would overlap u for good. The side of p
// comes from c's orientation when that decides it (the face's ids and p are
// c's corners).
bool IsInverted(int32_t p, const Tetrahedron& c, const RecordOrientation& orientation, const Tetrahedron& u, int fu,
                int32_t o, const List<Vec3d>& points) {
  int32_t s[3];
  u.FaceVertices(fu, s);
  const Vec3d &a = points[s[0]], &b = points[s[1]], &d = points[s[2]];
  const int sign = orientation.decidesReorderings ? ReorderingSign(c, s[0], s[1], s[2], p) : 0;
  const bool pBehind = sign != 0 ? sign * orientation.value < 0.0 : Orient3D(a, b, d, points[p]) < 0.0;
  return pBehind && Orient3D(a, b, d, points[o]) < 0.0;
}

// The inverted record and its neighbour become the three records around the
// edge from p to the neighbour's far corner, which re-divide the neighbour
// around p, when p lies inside the neighbour: then the three come out with
// one orientation. Otherwise the pair is left as it is.
void FlipInverted(int32_t t, int32_t u, List<Tetrahedron>& tetrahedra, const List<Vec3d>& points,
                  FlipStack& stack) {
  const Tetrahedron& rt = tetrahedra[t];
  const Tetrahedron& ru = tetrahedra[u];
  const int fa = rt.FindSharedFace(ru, true);
  const int fb = ru.FindSharedFace(rt, true);
  if (fa < 0 || fb < 0) return;
  const int32_t a = rt.OppositeVertex(fa), b = ru.OppositeVertex(fb);
  if (a < 0 || b < 0) return;
  int32_t s[3];
  rt.FaceVertices(fa, s);
  const Vec3d &pa = points[a], &pb = points[b];
  const double o0 = Orient3D(points[s[0]], points[s[2]], pa, pb);
  const double o1 = Orient3D(points[s[2]], points[s[1]], pa, pb);
  const double o2 = Orient3D(points[s[1]], points[s[0]], pa, pb);
  if (!((o0 > 0.0 && o1 > 0.0 && o2 > 0.0) || (o0 < 0.0 && o1 < 0.0 && o2 < 0.0))) return;
  TryFlip23(t, u, tetrahedra, points, stack);
}

// The flip of t and u across face s of t (ids in t's order), d being u's far
// corner; see FlipFace.
// `offFacePlane` tells that p is known not to lie in the plane of s (t's
// orientation decides its reorderings, and s and p are t's corners).
void ChooseFlip(int32_t t, int32_t u, int32_t p, int32_t d, const int32_t s[3], const List<Vec3d>& points,
                List<Tetrahedron>& tetrahedra, FlipStack& stack, bool offFacePlane = false) {
  const Vec3d& p0 = points[s[0]];
  const Vec3d& p1 = points[s[1]];
  const Vec3d& p2 = points[s[2]];
  const Vec3d& pp = points[p];
  const Vec3d& pd = points[d];

  if (!offFacePlane && IsCoplanar(p0, p1, p2, pp)) {
    if (!TryFlip32(t, u, p, d, s, tetrahedra, points, stack)) FlipFlatRecord(t, u, p, d, s, tetrahedra, points, stack);
  } else if (IsCoplanar(p0, p1, pd, pp)) {
    TryFlip44(t, u, p, d, s[0], s[1], tetrahedra, points, stack);
  } else if (IsCoplanar(p0, p2, pd, pp)) {
    TryFlip44(t, u, p, d, s[0], s[2], tetrahedra, points, stack);
  } else if (IsCoplanar(p1, p2, pd, pp)) {
    TryFlip44(t, u, p, d, s[1], s[2], tetrahedra, points, stack);
  } else if (SegmentHitsTriangle(pp, pd, p0, p1, p2)) {
    TryFlip23(t, u, tetrahedra, points, stack);
  } else {
    TryFlip32(t, u, p, d, s, tetrahedra, points, stack);
  }
}

// FlipFace for the pair the loop found: face fc of t (ids s, opposite p) and
// face fu of u with the same ids (far corner d). With distinct corners in both,
// standard face slots and d != p the two share exactly the ids s, so each
// FindSharedFace of FlipFace can only find that face, fc in t and fu in u,
// and does exactly when the two list s in opposite cyclic order. Otherwise
// FlipFace searches.
void FlipFoundFace(int32_t t, int32_t u, int32_t p, int fu, int32_t d, const int32_t s[3],
                   const RecordOrientation& orientation, const List<Vec3d>& points, List<Tetrahedron>& tetrahedra,
                   FlipStack& stack) {
  const Tetrahedron& rt = tetrahedra[t];
  const Tetrahedron& ru = tetrahedra[u];
  if (d == p || !rt.HasDistinctCorners() || !ru.HasDistinctCorners() || !rt.HasStandardFaceSlots() ||
      !ru.HasStandardFaceSlots()) {
    FlipFace(t, u, p, points, tetrahedra, stack);
    return;
  }
  int32_t w[3];
  ru.FaceVertices(fu, w);
  if (SameCyclicOrder(s, w)) return;
  // s is t's face opposite p, so s and p are t's corners.
  ChooseFlip(t, u, p, d, s, points, tetrahedra, stack, orientation.decidesReorderings);
}

}  // namespace

void FlipFace(int32_t t, int32_t u, int32_t p, const List<Vec3d>& points, List<Tetrahedron>& tetrahedra,
              FlipStack& stack) {
  const int f = tetrahedra[t].FindSharedFace(tetrahedra[u], true);
  if (f < 0) return;
  const int fd = tetrahedra[u].FindSharedFace(tetrahedra[t], true);
  if (fd < 0) return;
  const int32_t d = tetrahedra[u].OppositeVertex(fd);
  if (d < 0) return;
  int32_t s[3];
  tetrahedra[t].FaceVertices(f, s);
  ChooseFlip(t, u, p, d, s, points, tetrahedra, stack);
}

bool RestoreDelaunay(int32_t p, const int32_t first[4], const List<Vec3d>& points, List<Tetrahedron>& tetrahedra,
                     FlipStack& stack, const double firstOrientations[4]) {
  stack.pending.SetNum(0);
  stack.flips = 0;
  Push(stack, tetrahedra, first, 4, firstOrientations);
  while (stack.pending.num > 0) {
    const PendingRecord entry = stack.pending[--stack.pending.num];
    const int32_t c = entry.record;
    if (stack.pending.num > 0) {
      // The next record's neighbours are read by the next pass; loading them
      // now overlaps their cache misses with this pass's work.
      for (const int32_t k : tetrahedra[stack.pending[stack.pending.num - 1].record].neighbours) {
        if (k >= 0) __builtin_prefetch(&tetrahedra[k]);
      }
    }
    const Tetrahedron& rc = tetrahedra[c];
    if (!rc.IsLive()) continue;
    int fc = -1;
    for (int f = 0; f < 4 && fc < 0; ++f) {
      if (rc.OppositeVertex(f) == p) fc = f;
    }
    if (fc < 0) continue;
    const int32_t u = rc.neighbours[fc];
    if (u < 0) continue;
    int32_t ids[3];
    rc.FaceVertices(fc, ids);
    const int fu = tetrahedra[u].FindFace(ids);
    if (fu < 0) continue;
    const int32_t o = tetrahedra[u].OppositeVertex(fu);
    if (o < 0) continue;
    const RecordOrientation orientation = OrientationOf(rc, entry, points, stack);
    const bool inverted = IsInverted(p, rc, orientation, tetrahedra[u], fu, o, points);
    if (!inverted && !NeedsFlip(rc, orientation, o, points, stack.lifted)) continue;
    if (stack.flips >= kFlipBudgetPerInsertion) {
      stack.pending.SetNum(0);
      return false;
    }
    if (inverted) {
      FlipInverted(c, u, tetrahedra, points, stack);
    } else if (stack.links == FlipLinks::kDirect) {
      FlipFoundFace(c, u, p, fu, o, ids, orientation, points, tetrahedra, stack);
    } else {
      FlipFace(c, u, p, points, tetrahedra, stack);
    }
  }
  return true;
}

bool CoincidesWithCorner(int32_t i, const Tetrahedron& t, const List<Vec3d>& points) {
  for (const int32_t v : t.vertices) {
    if (points[v] == points[i]) return true;
  }
  return false;
}

bool InsertLocatedPoint(int32_t i, int32_t t, const List<Vec3d>& points, List<Tetrahedron>& tetrahedra,
                        FlipStack& stack) {
  int32_t first[4];
  FlipOrientations orientations;
  orientations.outwardBelow = stack.outwardBelow;
  SplitTetrahedron(i, t, tetrahedra, points, first, stack.written, &orientations);
  return RestoreDelaunay(i, first, points, tetrahedra, stack, orientations.values);
}

bool InsertPoint(List<Vec3d>& points, int32_t i, List<Tetrahedron>& tetrahedra, bool* flipBoundHit) {
  if (flipBoundHit) *flipBoundHit = false;
  const int32_t t = LocateTetrahedron(points[i], 0, points, tetrahedra);
  if (t < 0 || CoincidesWithCorner(i, tetrahedra[t], points)) return false;
  FlipStack stack;
  const bool finished = InsertLocatedPoint(i, t, points, tetrahedra, stack);
  if (flipBoundHit) *flipBoundHit = !finished;
  return true;
}
