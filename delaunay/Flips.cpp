// The 1-4 split, the 2-3, 3-2 and 4-4 flips and the split of an edge's ring.
//
// Each operation first reads everything it needs from copies of the records it
// replaces and gives up before writing when a lookup finds nothing (possible only
// in an inconsistent mesh), so a refused flip leaves the mesh exactly as it was.
// Then it detaches the old records, writes the new ones in place (appending at
// most three, after growing the list to a multiple of its granularity), orients
// them, takes over the outer links from the old copies and links the new records
// to each other. The 2-3 and 3-2 flips do the same by default without the
// searches, from a plan of the neighbours' faces made before writing (see
// FlipLinks), and fall back to the searches where the plan cannot vouch for
// the same result.
#include <algorithm>

#include "delaunay/Insertion.h"
#include "delaunay/Predicates.h"

namespace {

// Makes room for `extra` more records without relying on Alloc's own growth, so
// that the capacity follows the granularity exactly.
void EnsureRoom(List<Tetrahedron>& tetrahedra, int32_t extra) {
  if (tetrahedra.size >= tetrahedra.num + extra) return;
  const int32_t g = tetrahedra.granularity;
  const int32_t m = tetrahedra.num + extra + g - 1;
  tetrahedra.Resize(m - m % g);
}

// OrientFaces of new record k of a split or flip, shared with the flip loop.
void OrientNewRecord(Tetrahedron& r, const List<Vec3d>& points, FlipOrientations* orientations, int k) {
  if (!orientations) {
    r.OrientFaces(points);
    return;
  }
  orientations->values[k] = r.OrientFaces(points, orientations->outwardBelow);
}

void Log(List<int32_t>* written, int32_t i) {
  if (written) written->Append(i);
}

void SetCorners(Tetrahedron& t, int32_t v0, int32_t v1, int32_t v2, int32_t v3) {
  t.vertices[0] = v0;
  t.vertices[1] = v1;
  t.vertices[2] = v2;
  t.vertices[3] = v3;
}

// Record i's face with ids (a, b, c) takes the neighbour `old` had across its face
// with the same ids, and that neighbour is pointed back at i.
void TakeOuterLink(List<Tetrahedron>& tetrahedra, int32_t i, const Tetrahedron& old, int32_t a, int32_t b,
                   int32_t c) {
  const int e = tetrahedra[i].FindFace(a, b, c);
  const int g = old.FindFace(a, b, c);
  if (e < 0 || g < 0) return;
  tetrahedra[i].neighbours[e] = old.neighbours[g];
  LinkBack(tetrahedra, i, e);
}

void SetInnerLink(List<Tetrahedron>& tetrahedra, int32_t i, int32_t a, int32_t b, int32_t c, int32_t neighbour) {
  const int e = tetrahedra[i].FindFace(a, b, c);
  if (e >= 0) tetrahedra[i].neighbours[e] = neighbour;
}

// Links every ordered pair of the given records across the face they share.
// The face is found by its ids alone: with consistent orientations that is the
// face FindSharedFace finds, and a record left partly inward by OrientFaces
// (a sliver the seed lies just outside of) still keeps its links.
void LinkEachOther(List<Tetrahedron>& tetrahedra, const int32_t* records, int count) {
  for (int x = 0; x < count; ++x) {
    for (int y = 0; y < count; ++y) {
      if (x == y) continue;
      int32_t shared[3], n = 0;
      for (const int32_t v : tetrahedra[records[x]].vertices) {
        const int32_t* w = tetrahedra[records[y]].vertices;
        if (n < 3 && (v == w[0] || v == w[1] || v == w[2] || v == w[3])) shared[n++] = v;
      }
      if (n < 3) continue;
      const int f = tetrahedra[records[x]].FindFace(shared);
      if (f >= 0) tetrahedra[records[x]].neighbours[f] = records[y];
    }
  }
}

// Point id of `old` opposite the face it shares with `other`; -1 if none.
int32_t CornerAwayFrom(const Tetrahedron& old, const Tetrahedron& other) {
  const int f = old.FindSharedFace(other, true);
  return f < 0 ? -1 : old.OppositeVertex(f);
}

void ReplaceCorner(Tetrahedron& t, int32_t from, int32_t to) {
  for (int32_t& v : t.vertices) {
    if (v == from) v = to;
  }
}

bool HasCorner(const Tetrahedron& t, int32_t v) {
  return t.vertices[0] == v || t.vertices[1] == v || t.vertices[2] == v || t.vertices[3] == v;
}

double SlotOrientation(const int32_t v[4], const List<Vec3d>& points) {
  return Orient3D(points[v[0]], points[v[1]], points[v[2]], points[v[3]]);
}

// Sorts nine ids ascending with a fixed network of 25 compare-exchanges
// (Floyd's; it sorts all 512 inputs of zeros and ones, hence every input):
// no data-dependent branches, where a comparison sort mispredicts about one
// branch per id.
void SortNineIds(int32_t ids[9]) {
  static constexpr int8_t kNetwork[25][2] = {{0, 3}, {1, 7}, {2, 5}, {4, 8}, {0, 7}, {2, 4}, {3, 8}, {5, 6}, {0, 2},
                                             {1, 3}, {4, 5}, {7, 8}, {1, 4}, {3, 6}, {5, 7}, {0, 1}, {2, 4}, {3, 5},
                                             {6, 8}, {2, 3}, {4, 5}, {6, 7}, {1, 2}, {3, 4}, {5, 6}};
  for (const auto& pair : kNetwork) {
    const int32_t a = ids[pair[0]], b = ids[pair[1]];
    ids[pair[0]] = std::min(a, b);
    ids[pair[1]] = std::max(a, b);
  }
}

// Longest edge ring the split takes on; real rings have a handful of records.
constexpr int kMaxRing = 64;

// The records around edge (e0, e1), in ring order from t; false when the ring
// does not close through live records within kMaxRing steps.
bool CollectRing(int32_t t, int32_t e0, int32_t e1, const List<Tetrahedron>& tetrahedra, List<int32_t>& ring) {
  ring.SetNum(0);
  int32_t previous = -1, current = t;
  do {
    if (ring.num == kMaxRing) return false;
    ring.Append(current);
    const Tetrahedron& r = tetrahedra[current];
    int32_t next = -1;
    for (int f = 0; f < 4 && next < 0; ++f) {
      const int32_t k = r.neighbours[f];
      const int32_t far = r.OppositeVertex(f);
      if (far == e0 || far == e1 || k == previous) continue;
      next = k;
    }
    if (next < 0 || !tetrahedra[next].IsLive() || !HasCorner(tetrahedra[next], e0) ||
        !HasCorner(tetrahedra[next], e1)) {
      return false;
    }
    previous = current;
    current = next;
  } while (current != t);
  return true;
}

void PrefetchNeighbours(const Tetrahedron& t, const List<Tetrahedron>& tetrahedra) {
  for (const int32_t k : t.neighbours) {
    if (k >= 0) __builtin_prefetch(&tetrahedra[k]);
  }
}

// Slot of `id` in t, which holds it exactly once.
int SlotOf(const Tetrahedron& t, int32_t id) {
  using namespace tetrahedron_detail;
  return __builtin_ctz(static_cast<unsigned>(LaneMask(LoadIds(t.vertices) == id)));
}

// ot.FindSharedFace(ou, true), the corner a of ot opposite it and
// CornerAwayFrom(ou, ot) as b, read from the slots when both records have
// distinct corners, standard face slots and exactly three corners in common
// (false otherwise, nothing found). Then the shared face of each is the one
// lacking the slot of its corner the other lacks, and the searches accept it
// when the two list its ids in opposite cyclic order; fa is -1 when not.
bool SharedFaceFromSlots(const Tetrahedron& ot, const Tetrahedron& ou, int& fa, int32_t& a, int32_t& b) {
  if (!ot.HasDistinctCorners() || !ou.HasDistinctCorners() || !ot.HasStandardFaceSlots() ||
      !ou.HasStandardFaceSlots()) {
    return false;
  }
  using namespace tetrahedron_detail;
  const Ids4 vt = LoadIds(ot.vertices), vu = LoadIds(ou.vertices);
  const int inU = LaneMask((vt == ou.vertices[0]) | (vt == ou.vertices[1]) | (vt == ou.vertices[2]) |
                           (vt == ou.vertices[3]));
  const int inT = LaneMask((vu == ot.vertices[0]) | (vu == ot.vertices[1]) | (vu == ot.vertices[2]) |
                           (vu == ot.vertices[3]));
  // Exactly three lanes: the build targets no population-count instruction,
  // and the library call it falls back on costs more than this test.
  if (inU != 0x7 && inU != 0xB && inU != 0xD && inU != 0xE) return false;
  const int slotA = __builtin_ctz(static_cast<unsigned>(~inU & 0xF));
  const int slotB = __builtin_ctz(static_cast<unsigned>(~inT & 0xF));
  fa = Tetrahedron::FaceLackingSlot(slotA);
  int32_t s[3], w[3];
  ot.FaceVertices(fa, s);
  ou.FaceVertices(Tetrahedron::FaceLackingSlot(slotB), w);
  if (SameCyclicOrder(s, w)) fa = -1;
  a = ot.vertices[slotA];
  b = ou.vertices[slotB];
  return true;
}

// A neighbour's face that a direct flip points at one of its new records; face
// -1 when there is nothing to write (no neighbour, or a dead one).
struct OuterLink {
  int32_t record = -1;
  int face = -1;
};

// Plans the link across face f of `old`, one of the records a flip replaces
// (listed in `replaced`). False when the neighbour there could make the searched
// form differ: it is one of the replaced records, its corners repeat, it lacks
// the face's ids or shares all four corners with `old`. Otherwise the searched
// form's Detach finds the face by its ids or nothing, and its LinkBack then
// finds that face and points it at the new record: the plan is that face.
bool PlanOuterLink(const List<Tetrahedron>& tetrahedra, const Tetrahedron& old, int f, const int32_t* replaced,
                   int count, OuterLink& link) {
  link.record = old.neighbours[f];
  link.face = -1;
  if (link.record < 0) return true;
  for (int k = 0; k < count; ++k) {
    if (link.record == replaced[k]) return false;
  }
  const Tetrahedron& k = tetrahedra[link.record];
  if (!k.IsLive()) return true;
  // The face's three ids (distinct, as old's corners are) each in exactly one
  // slot of k, and old's far corner in none: then k's corners are distinct and
  // its face with those ids is the one FindFace finds, read from the slots.
  using namespace tetrahedron_detail;
  int32_t ids[3];
  old.FaceVertices(f, ids);
  const Ids4 v = LoadIds(k.vertices);
  const int m0 = LaneMask(v == ids[0]), m1 = LaneMask(v == ids[1]), m2 = LaneMask(v == ids[2]);
  if (m0 == 0 || m1 == 0 || m2 == 0 || LaneMask(v == old.OppositeVertex(f)) != 0) return false;
  static constexpr int8_t kFaceOfSlots[16] = {-1, -1, -1, -1, -1, -1, -1, 0, -1, -1, -1, 1, -1, 3, 2, -1};
  link.face = kFaceOfSlots[m0 | m1 | m2];
  return link.face >= 0;
}

// The 2-3 flip with its links written directly (FlipLinks::kDirect); false,
// with nothing changed, when the plan's checks fail. t and u must be linked to
// each other across their shared face (fa in t), with corners a and b away
// from it and s its ids in t's order.
bool Flip23Direct(int32_t t, int32_t u, const Tetrahedron& ot, const Tetrahedron& ou, int fa, int32_t a, int32_t b,
                  const int32_t s[3], List<Tetrahedron>& tetrahedra, const List<Vec3d>& points, int32_t out[3],
                  List<int32_t>* written, FlipOrientations* orientations) {
  if (!ot.HasDistinctCorners() || !ou.HasDistinctCorners() || a == b || ot.neighbours[fa] != u) return false;
  // ot holds a and s, ou holds b and s, each corner once: with standard face
  // slots the face with three of those ids is the one lacking the fourth's
  // slot, which is what the id searches find.
  const bool bySlots = ot.HasStandardFaceSlots() && ou.HasStandardFaceSlots();
  const int fb = bySlots ? Tetrahedron::FaceLackingSlot(SlotOf(ou, b)) : ou.FindFace(s);
  if (fb < 0 || ou.neighbours[fb] != t) return false;
  const int32_t corner[3][2] = {{s[0], s[2]}, {s[2], s[1]}, {s[1], s[0]}};
  const int32_t lacking[3] = {s[1], s[0], s[2]};
  const int32_t replaced[2] = {t, u};
  OuterLink fromT[3], fromU[3];
  for (int k = 0; k < 3; ++k) {
    const int32_t e0 = corner[k][0], e1 = corner[k][1];
    const int gt = bySlots ? Tetrahedron::FaceLackingSlot(SlotOf(ot, lacking[k])) : ot.FindFace(a, e0, e1);
    const int gu = bySlots ? Tetrahedron::FaceLackingSlot(SlotOf(ou, lacking[k])) : ou.FindFace(e0, b, e1);
    if (gt < 0 || gu < 0) return false;
    if (!PlanOuterLink(tetrahedra, ot, gt, replaced, 2, fromT[k]) ||
        !PlanOuterLink(tetrahedra, ou, gu, replaced, 2, fromU[k])) {
      return false;
    }
  }

  EnsureRoom(tetrahedra, 1);
  tetrahedra[t].ResetToDefault();
  tetrahedra[u].ResetToDefault();
  const int32_t n = tetrahedra.num;
  tetrahedra.Alloc();
  out[0] = t;
  out[1] = u;
  out[2] = n;
  // New record k holds (e0, e1, a, b) in its slots, so its face 0 (no slot 3) is
  // the old face of t through the edge, face 1 (no slot 2) that of u, face 2
  // (no slot 0) the one shared with the next record and face 3 the previous.
  for (int k = 0; k < 3; ++k) {
    Tetrahedron& r = tetrahedra[out[k]];
    SetCorners(r, corner[k][0], corner[k][1], a, b);
    OrientNewRecord(r, points, orientations, k);
    r.neighbours[0] = fromT[k].record;
    r.neighbours[1] = fromU[k].record;
    r.neighbours[2] = out[(k + 1) % 3];
    r.neighbours[3] = out[(k + 2) % 3];
    if (fromT[k].face >= 0) tetrahedra[fromT[k].record].neighbours[fromT[k].face] = out[k];
    if (fromU[k].face >= 0) tetrahedra[fromU[k].record].neighbours[fromU[k].face] = out[k];
    Log(written, out[k]);
  }
  return true;
}

// What old.FindSharedFace(r, false) and then r.FindFace of that face's ids find
// in a 3-2 flip, from the slots alone: the face g of old (corners: the edge and
// two ring corners) without `otherApex`, the edge corner r lacks, and the face
// e of r (the ring and the other edge corner) without the ring corner old
// lacks. Both records have distinct corners and standard face slots, so these
// are the only faces of the two with the three common ids; the search accepts
// them when they list the ids in the same cyclic order. False when it would
// find nothing.
bool FaceSharedWithNewRecord(const Tetrahedron& old, const Tetrahedron& r, int32_t otherApex, int& g, int& e) {
  using namespace tetrahedron_detail;
  const int inOld = LaneMask((LoadIds(r.vertices) == old.vertices[0]) | (LoadIds(r.vertices) == old.vertices[1]) |
                             (LoadIds(r.vertices) == old.vertices[2]) | (LoadIds(r.vertices) == old.vertices[3]));
  g = Tetrahedron::FaceLackingSlot(SlotOf(old, otherApex));
  e = Tetrahedron::FaceLackingSlot(__builtin_ctz(static_cast<unsigned>(~inOld & 0xF)));
  int32_t q[3], w[3];
  r.FaceVertices(e, q);
  old.FaceVertices(g, w);
  return SameCyclicOrder(q, w);
}

// The 3-2 flip of `old` (records t, u, w, in that order in `replaced`) with its
// outer links written directly; false, with nothing changed, when the plan's
// checks fail. Every face of an old record either lies on the ring's edge
// (an inner face, whose neighbour must be an old record or none: detaching
// writes only into records that are reset anyway) or has a planned outer link.
// A new face is linked when the searched form would link it (the old face has
// the same orientation); an outer face left unlinked keeps the searched form's
// Detach result, the unlink of the neighbour's face if it is opposite.
bool Flip32Direct(const Tetrahedron old[3], const int32_t replaced[3], const int32_t ring[3], int32_t top,
                  int32_t bottom, List<Tetrahedron>& tetrahedra, const List<Vec3d>& points, int32_t out[2],
                  List<int32_t>* written, FlipOrientations* orientations) {
  OuterLink plan[3][4];
  for (int x = 0; x < 3; ++x) {
    if (!old[x].HasDistinctCorners() || !old[x].HasStandardFaceSlots()) return false;
    for (int f = 0; f < 4; ++f) {
      const int32_t far = old[x].OppositeVertex(f);
      if (far == top || far == bottom) {
        if (!PlanOuterLink(tetrahedra, old[x], f, replaced, 3, plan[x][f])) return false;
        continue;
      }
      const int32_t k = old[x].neighbours[f];
      if (k >= 0 && k != replaced[0] && k != replaced[1] && k != replaced[2] && tetrahedra[k].IsLive()) return false;
    }
  }

  for (int x = 0; x < 3; ++x) tetrahedra[replaced[x]].ResetToDefault();
  out[0] = replaced[0];
  out[1] = replaced[1];
  Log(written, replaced[2]);
  bool linked[3][4] = {};
  const int32_t apex[2] = {top, bottom};
  for (int k = 0; k < 2; ++k) {
    const int32_t i = out[k];
    Tetrahedron& r = tetrahedra[i];
    SetCorners(r, ring[0], k == 0 ? ring[2] : ring[1], k == 0 ? ring[1] : ring[2], apex[k]);
    OrientNewRecord(r, points, orientations, k);
    for (int x = 0; x < 3; ++x) {
      int g, e;
      if (!FaceSharedWithNewRecord(old[x], r, apex[1 - k], g, e)) continue;
      r.neighbours[e] = old[x].neighbours[g];
      const OuterLink& link = plan[x][g];
      if (link.face >= 0) tetrahedra[link.record].neighbours[link.face] = i;
      linked[x][g] = true;
    }
    // Face 0 (no slot 3) is the ring face.
    r.neighbours[0] = out[1 - k];
    Log(written, i);
  }
  for (int x = 0; x < 3; ++x) {
    for (int f = 0; f < 4; ++f) {
      const OuterLink& link = plan[x][f];
      if (link.face < 0 || linked[x][f]) continue;
      if (tetrahedra[link.record].FindSharedFace(old[x], true) >= 0) tetrahedra[link.record].neighbours[link.face] = -1;
    }
  }
  return true;
}

}  // namespace

void SplitTetrahedron(int32_t p, int32_t t, List<Tetrahedron>& tetrahedra, const List<Vec3d>& points, int32_t out[4],
                      List<int32_t>* written, FlipOrientations* orientations) {
  const Tetrahedron old = tetrahedra[t];
  EnsureRoom(tetrahedra, 3);
  Detach(tetrahedra, t);
  const int32_t n = tetrahedra.num;
  for (int k = 0; k < 3; ++k) tetrahedra.Alloc();
  out[0] = t;
  out[1] = n;
  out[2] = n + 1;
  out[3] = n + 2;
  for (int k = 0; k < 4; ++k) {
    int32_t s[3];
    old.FaceVertices(k, s);
    Tetrahedron& r = tetrahedra[out[k]];
    SetCorners(r, s[0], s[1], s[2], p);
    OrientNewRecord(r, points, orientations, k);
    Log(written, out[k]);
  }
  for (int k = 0; k < 4; ++k) tetrahedra[out[k]].neighbours[0] = old.neighbours[k];
  LinkEachOther(tetrahedra, out, 4);
  for (int k = 0; k < 4; ++k) LinkBack(tetrahedra, out[k], 0);
}

bool Flip23(int32_t t, int32_t u, List<Tetrahedron>& tetrahedra, const List<Vec3d>& points, int32_t out[3],
            List<int32_t>* written, FlipLinks links, FlipOrientations* orientations) {
  const Tetrahedron ot = tetrahedra[t];
  const Tetrahedron ou = tetrahedra[u];
  // The outer neighbours are read by the link plan and written at the end;
  // their loads, misses in large meshes, overlap the lookups below.
  PrefetchNeighbours(ot, tetrahedra);
  PrefetchNeighbours(ou, tetrahedra);
  int fa;
  int32_t a, b;
  if (links != FlipLinks::kDirect || !SharedFaceFromSlots(ot, ou, fa, a, b)) {
    fa = ot.FindSharedFace(ou, true);
    if (fa < 0) return false;
    a = ot.OppositeVertex(fa);
    b = CornerAwayFrom(ou, ot);
  }
  if (fa < 0 || a < 0 || b < 0) return false;
  int32_t s[3];
  ot.FaceVertices(fa, s);
  if (links == FlipLinks::kDirect &&
      Flip23Direct(t, u, ot, ou, fa, a, b, s, tetrahedra, points, out, written, orientations)) {
    return true;
  }

  EnsureRoom(tetrahedra, 1);
  Detach(tetrahedra, t);
  Detach(tetrahedra, u);
  const int32_t n = tetrahedra.num;
  tetrahedra.Alloc();
  out[0] = t;
  out[1] = u;
  out[2] = n;
  // Each new record keeps one edge of the shared face and joins it to a and b;
  // its two outer faces are the old faces through that edge.
  const int32_t corner[3][2] = {{s[0], s[2]}, {s[2], s[1]}, {s[1], s[0]}};
  for (int k = 0; k < 3; ++k) {
    const int32_t e0 = corner[k][0], e1 = corner[k][1];
    SetCorners(tetrahedra[out[k]], e0, e1, a, b);
    OrientNewRecord(tetrahedra[out[k]], points, orientations, k);
    TakeOuterLink(tetrahedra, out[k], ot, a, e0, e1);
    TakeOuterLink(tetrahedra, out[k], ou, e0, b, e1);
    Log(written, out[k]);
  }
  LinkEachOther(tetrahedra, out, 3);
  return true;
}

bool Flip32(int32_t t, int32_t u, int32_t w, List<Tetrahedron>& tetrahedra, const List<Vec3d>& points,
            int32_t out[2], List<int32_t>* written, FlipLinks links, FlipOrientations* orientations) {
  const Tetrahedron old[3] = {tetrahedra[t], tetrahedra[u], tetrahedra[w]};
  for (const Tetrahedron& x : old) PrefetchNeighbours(x, tetrahedra);  // as in Flip23
  int32_t ids[9];
  const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (int k = 0; k < 3; ++k) {
    const int f = old[pairs[k][0]].FindSharedFace(old[pairs[k][1]], true);
    if (f < 0) return false;
    old[pairs[k][0]].FaceVertices(f, ids + 3 * k);
  }
  SortNineIds(ids);
  int32_t edge[2], ring[3];
  int edges = 0, rings = 0;
  for (int k = 0; k < 9;) {
    int run = 1;
    while (k + run < 9 && ids[k + run] == ids[k]) ++run;
    if (run == 3 && edges < 2) {
      edge[edges++] = ids[k];
    } else if (run == 1 && rings < 3) {
      ring[rings++] = ids[k];
    } else {
      return false;
    }
    k += run;
  }
  if (edges != 2 || rings != 3) return false;

  int32_t top = edge[0], bottom = edge[1];
  const Vec3d &r0 = points[ring[0]], &r1 = points[ring[1]], &r2 = points[ring[2]];
  // FacePlaneDistance of both edge corners, the ring's normal computed once.
  const Vec3d ringNormal = Normalized(Cross(r2 - r0, r1 - r0));
  const double ringOffset = Dot(ringNormal, r0);
  const double side0 = Dot(ringNormal, points[edge[0]]) - ringOffset;
  if (!(side0 > -kRingSideTolerance)) {
    top = edge[1];
    bottom = edge[0];
  }
  // With both edge corners clearly on one side of the ring the edge does not
  // pass through it and the two records would overlap (a flat record among the
  // three can bring this about).
  const double side1 = Dot(ringNormal, points[edge[1]]) - ringOffset;
  if ((side0 > kRingSideTolerance && side1 > kRingSideTolerance) ||
      (side0 < -kRingSideTolerance && side1 < -kRingSideTolerance)) {
    return false;
  }
  const int32_t replaced[3] = {t, u, w};
  if (links == FlipLinks::kDirect &&
      Flip32Direct(old, replaced, ring, top, bottom, tetrahedra, points, out, written, orientations)) {
    return true;
  }
  Detach(tetrahedra, t);
  Detach(tetrahedra, u);
  Detach(tetrahedra, w);
  out[0] = t;
  out[1] = u;
  Log(written, w);
  // t takes the ring face reversed and points away from top; u the other way.
  const int32_t apex[2] = {top, bottom};
  for (int k = 0; k < 2; ++k) {
    const int32_t i = out[k];
    const int32_t r1 = k == 0 ? ring[2] : ring[1];
    const int32_t r2 = k == 0 ? ring[1] : ring[2];
    SetCorners(tetrahedra[i], ring[0], r1, r2, apex[k]);
    OrientNewRecord(tetrahedra[i], points, orientations, k);
    for (const Tetrahedron& x : old) {
      const int g = x.FindSharedFace(tetrahedra[i], false);
      if (g < 0) continue;
      int32_t s[3];
      x.FaceVertices(g, s);
      const int e = tetrahedra[i].FindFace(s);
      if (e < 0) continue;
      tetrahedra[i].neighbours[e] = x.neighbours[g];
      LinkBack(tetrahedra, i, e);
    }
    SetInnerLink(tetrahedra, i, ring[0], ring[1], ring[2], out[1 - k]);
    Log(written, i);
  }
  return true;
}

bool Flip44(int32_t i0, int32_t i1, int32_t i2, int32_t i3, List<Tetrahedron>& tetrahedra, const List<Vec3d>& points,
            int32_t out[4], List<int32_t>* written, bool* skippedNonConvex) {
  if (skippedNonConvex) *skippedNonConvex = false;
  const int32_t idx[4] = {i0, i1, i2, i3};
  const Tetrahedron o[4] = {tetrahedra[i0], tetrahedra[i1], tetrahedra[i2], tetrahedra[i3]};
  const int32_t a = CornerAwayFrom(o[0], o[1]);
  const int32_t b = CornerAwayFrom(o[1], o[0]);
  const int32_t q = CornerAwayFrom(o[0], o[2]);
  const int32_t z = CornerAwayFrom(o[2], o[0]);
  if (a < 0 || b < 0 || q < 0 || z < 0) return false;
  int fq = -1;
  for (int f = 0; f < 4 && fq < 0; ++f) {
    if (o[0].OppositeVertex(f) == q) fq = f;
  }
  if (fq < 0) return false;
  int32_t s[3];
  o[0].FaceVertices(fq, s);
  int ia = -1;
  for (int k = 0; k < 3; ++k) {
    if (s[k] == a) ia = k;
  }
  if (ia < 0) return false;
  const int32_t f = s[(ia + 1) % 3];
  const int32_t g = s[(ia + 2) % 3];
  // The new edge (q, z) must cross the old edge (f, g) inside the quadrilateral;
  // otherwise the four new records would overlap each other or their
  // neighbours (seeds on a grid produce such coplanar, non-convex cases).
  if (!SegmentsCrossInPlane(points[f], points[g], points[q], points[z])) {
    if (skippedNonConvex) *skippedNonConvex = true;
    return false;
  }

  for (int k = 0; k < 4; ++k) Detach(tetrahedra, idx[k]);
  for (int k = 0; k < 4; ++k) {
    out[k] = idx[k];
    Tetrahedron& r = tetrahedra[idx[k]];
    for (int c = 0; c < 4; ++c) r.vertices[c] = o[k].vertices[c];
    if (k < 2) {
      ReplaceCorner(r, g, z);
    } else {
      ReplaceCorner(r, f, q);
    }
  }
  // Per record: the edge corner it keeps and its apex on the a or b side; the
  // outer faces come from the old record on the same side of the quadrilateral.
  const int32_t kept[4] = {f, f, g, g};
  const int32_t apex[4] = {a, b, a, b};
  for (int k = 0; k < 4; ++k) {
    const Tetrahedron& nearOld = o[k % 2];       // O0 for the a side, O1 for the b side
    const Tetrahedron& farOld = o[2 + k % 2];    // O2, O3
    TakeOuterLink(tetrahedra, idx[k], nearOld, apex[k], q, kept[k]);
    TakeOuterLink(tetrahedra, idx[k], farOld, apex[k], kept[k], z);
  }
  SetInnerLink(tetrahedra, i0, q, f, z, i1);
  SetInnerLink(tetrahedra, i0, a, q, z, i2);
  SetInnerLink(tetrahedra, i1, q, f, z, i0);
  SetInnerLink(tetrahedra, i1, q, z, b, i3);
  SetInnerLink(tetrahedra, i2, a, q, z, i0);
  SetInnerLink(tetrahedra, i2, q, g, z, i3);
  SetInnerLink(tetrahedra, i3, q, g, z, i2);
  SetInnerLink(tetrahedra, i3, q, z, b, i1);
  for (int k = 0; k < 4; ++k) {
    tetrahedra[idx[k]].OrientFaces(points);
    Log(written, idx[k]);
  }
  return true;
}

bool SplitEdgeRing(int32_t p, int32_t t, int32_t e0, int32_t e1, List<Tetrahedron>& tetrahedra,
                   const List<Vec3d>& points, List<int32_t>& out, List<int32_t>* written) {
  out.SetNum(0);
  List<int32_t> ring(16);
  if (!CollectRing(t, e0, e1, tetrahedra, ring)) return false;
  // The ring is the two records of p's star through the edge, then the records
  // beyond it; each of the latter gives one record per edge corner.
  int32_t withP = 0;
  for (const int32_t r : ring) withP += HasCorner(tetrahedra[r], p) ? 1 : 0;
  const int32_t beyond = ring.num - withP;
  if (withP != 2 || beyond < 2) return false;

  // Every new record must keep the orientation of the record it comes from,
  // strictly: then p sees every outer face of the ring from inside, and the
  // cones from p over those faces cover the ring's union exactly.
  List<Tetrahedron> made(2 * beyond);
  for (const int32_t r : ring) {
    const Tetrahedron& old = tetrahedra[r];
    if (HasCorner(old, p)) continue;
    const double before = SlotOrientation(old.vertices, points);
    for (const int32_t away : {e1, e0}) {
      Tetrahedron next = Tetrahedron::WithCorners(old.vertices[0], old.vertices[1], old.vertices[2], old.vertices[3]);
      ReplaceCorner(next, away, p);
      const double after = SlotOrientation(next.vertices, points);
      if (before == 0.0 || after == 0.0 || (before > 0.0) != (after > 0.0)) return false;
      // The default face table is outward exactly when the slot orientation is
      // negative; swapping two slots makes it so whatever the record's size,
      // where OrientFaces would leave small records as they come.
      if (after > 0.0) std::swap(next.vertices[0], next.vertices[1]);
      made.Append(next);
    }
  }

  List<Tetrahedron> old(ring.num);
  for (const int32_t r : ring) old.Append(tetrahedra[r]);
  EnsureRoom(tetrahedra, made.num - ring.num);
  for (const int32_t r : ring) Detach(tetrahedra, r);
  for (const int32_t r : ring) out.Append(r);
  while (out.num < made.num) {
    out.Append(tetrahedra.num);
    tetrahedra.Alloc();
  }
  for (int32_t k = 0; k < made.num; ++k) {
    tetrahedra[out[k]] = made[k];
    for (int f = 0; f < 4; ++f) {
      int32_t s[3];
      made[k].FaceVertices(f, s);
      for (const Tetrahedron& o : old) TakeOuterLink(tetrahedra, out[k], o, s[0], s[1], s[2]);
    }
    Log(written, out[k]);
  }
  LinkEachOther(tetrahedra, out.items, out.num);
  return true;
}
