// The tetrahedron record of the tetrahedralization: twenty int32 in a fixed layout
// that the fracture code reads directly, and the small operations on records and
// on the record list that insertion and flips share.
//
// A record names its four corners by point index, its four neighbours by record
// index (-1 for none) and, per face, the three corner slots that form it; the
// order of those slots carries the face's orientation: the normal of face f is
// (P[s2] - P[s0]) x (P[s1] - P[s0]) and points outward in a correct record.
// Faces only ever change by reversal, so face f keeps its set of slots and is
// always the face opposite the slot it lacks.
// A record is live when all four corners are >= 0; a dead record is always the
// default record. Records are never moved or removed, only reset in place.
//
// Adjacency invariant kept by every complete split and flip: a.neighbours[f] = b
// (b >= 0) means b is live and has a face g with the same three point ids,
// b.neighbours[g] = a, listed in the opposite cyclic order.
#pragma once

#include <cstdint>
#include <limits>

#include "core/List.h"
#include "core/Vec.h"

struct Tetrahedron {
  int32_t vertices[4] = {-1, -1, -1, -1};
  int32_t neighbours[4] = {-1, -1, -1, -1};
  // Default table: faces 0..3 are opposite slots 3, 2, 0 and 1.
  int32_t faces[4][3] = {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}};

  // A record with the given corners in slots 0 to 3 and the default face table.
  static Tetrahedron WithCorners(int32_t a, int32_t b, int32_t c, int32_t d) {
    Tetrahedron t;
    t.vertices[0] = a;
    t.vertices[1] = b;
    t.vertices[2] = c;
    t.vertices[3] = d;
    return t;
  }

  // All four >= 0 exactly when their bitwise or has no sign bit.
  bool IsLive() const { return (vertices[0] | vertices[1] | vertices[2] | vertices[3]) >= 0; }

  // The three point ids of face f in face order.
  void FaceVertices(int f, int32_t out[3]) const {
    out[0] = vertices[faces[f][0]];
    out[1] = vertices[faces[f][1]];
    out[2] = vertices[faces[f][2]];
  }

  // Bit s set for each slot s that face f uses.
  int FaceSlotMask(int f) const { return (1 << faces[f][0]) | (1 << faces[f][1]) | (1 << faces[f][2]); }

  // No two slots hold the same point id.
  bool HasDistinctCorners() const {
    const int32_t* v = vertices;
    return (v[0] != v[1]) & (v[0] != v[2]) & (v[0] != v[3]) & (v[1] != v[2]) & (v[1] != v[3]) & (v[2] != v[3]);
  }

  // Faces 0..3 lack slots 3, 2, 0 and 1, as in the default table. Faces are only
  // ever reversed, so every record the tetrahedralizer builds has them; records
  // built by hand may not.
  bool HasStandardFaceSlots() const {
    return FaceSlotMask(0) == 0x7 && FaceSlotMask(1) == 0xB && FaceSlotMask(2) == 0xE && FaceSlotMask(3) == 0xD;
  }

  // The face table is the default one, slot for slot.
  bool HasDefaultFaces() const;

  // The face of a standard table that lacks `slot`.
  static int FaceLackingSlot(int slot) {
    static constexpr int8_t kFace[4] = {2, 3, 1, 0};
    return kFace[slot];
  }

  // Point id in the slot that face f lacks; -1 when face f's slots are not three
  // distinct slots (possible only in a corrupted record).
  int32_t OppositeVertex(int f) const;

  // First face (order 0..3) whose three point ids all belong to {a, b, c}, in any
  // order; -1 if none.
  int FindFace(int32_t a, int32_t b, int32_t c) const;
  int FindFace(const int32_t ids[3]) const { return FindFace(ids[0], ids[1], ids[2]); }

  // Face of this record that is the same triangle as some face of `other`,
  // scanning other's faces in order 0..3. With `opposite` true the two faces must
  // list their ids in opposite cyclic order (how two outward neighbours touch),
  // with `opposite` false in the same order. -1 if none.
  int FindSharedFace(const Tetrahedron& other, bool opposite) const;

  // Exchanges the first and third slot of face f.
  void ReverseFace(int f) {
    const int32_t s = faces[f][0];
    faces[f][0] = faces[f][2];
    faces[f][2] = s;
  }

  // The four corners are coplanar within the orientation tolerance.
  bool IsFlat(const List<Vec3d>& points) const;

  // Reverses every face whose plane has the centroid more than
  // kOrientFacesThreshold on its outer side; a flat record is left unchanged.
  // Faces within the threshold of the centroid are kept even when inward.
  // Decides without the plane tests when the default table is clearly outward
  // (the usual case in flips), with OrientFacesByPlanes's result. Returns
  // Orient3D of the corners in slot order when it computed that (a default
  // table), NaN otherwise; the flip loop reuses it. A slot orientation below
  // -outwardBelow counts as clearly outward at once (see ClearlyOutwardBelow).
  double OrientFaces(const List<Vec3d>& points,
                     double outwardBelow = std::numeric_limits<double>::infinity());
  // A bound that OrientFaces may take as `outwardBelow` for records whose
  // corners have coordinates of magnitude at most `largest` and lie within
  // `diameter` of each other: the per-record bound of the clearly outward
  // test with those two in place of the corners' own, which only makes it
  // larger. Infinity when no orientation passes it.
  static double ClearlyOutwardBelow(double largest, double diameter);
  // The literal form: each face's plane tested against the centroid (reference).
  void OrientFacesByPlanes(const List<Vec3d>& points);

  void ResetToDefault() { *this = Tetrahedron(); }

  friend bool operator==(const Tetrahedron&, const Tetrahedron&) = default;
};

static_assert(sizeof(Tetrahedron) == 20 * sizeof(int32_t), "twenty int32, no padding");

// Whether y is x up to a cyclic shift: y = x, (x1, x2, x0) or (x2, x0, x1).
bool SameCyclicOrder(const int32_t x[3], const int32_t y[3]);

// The face lookups run for every link of every flip, several dozen times per
// inserted seed, so they are defined here where every caller can inline them.

inline int32_t Tetrahedron::OppositeVertex(int f) const {
  // Slot missing from each three-slot mask; -1 for masks of fewer slots.
  static constexpr int8_t kMissingSlot[16] = {-1, -1, -1, -1, -1, -1, -1, 3, -1, -1, -1, 2, -1, 1, 0, -1};
  const int slot = kMissingSlot[FaceSlotMask(f)];
  return slot < 0 ? -1 : vertices[slot];
}

namespace tetrahedron_detail {

// Four corner ids as one vector: comparing all four with an id is one
// instruction, where a compare per corner costs a dozen with its flag moves.
typedef int32_t Ids4 __attribute__((vector_size(16)));

inline Ids4 LoadIds(const int32_t ids[4]) {
  Ids4 v;
  __builtin_memcpy(&v, ids, sizeof(v));
  return v;
}

// Bit s set for each lane s that is -1 (comparison lanes are 0 or -1).
inline int LaneMask(Ids4 lanes) {
#if defined(__SSE2__)
  // The lanes' sign bits in one instruction.
  typedef float Floats4 __attribute__((vector_size(16)));
  return __builtin_ia32_movmskps(reinterpret_cast<Floats4>(lanes));
#else
  const Ids4 bits = lanes & Ids4{1, 2, 4, 8};
  return bits[0] | bits[1] | bits[2] | bits[3];
#endif
}

}  // namespace tetrahedron_detail

inline bool Tetrahedron::HasDefaultFaces() const {
  // The twelve slots as three vectors of four.
  using namespace tetrahedron_detail;
  const int32_t* slots = &faces[0][0];
  const Ids4 equal = (LoadIds(slots) == Ids4{0, 1, 2, 0}) & (LoadIds(slots + 4) == Ids4{3, 1, 1, 3}) &
                     (LoadIds(slots + 8) == Ids4{2, 2, 3, 0});
  return LaneMask(equal) == 0xF;
}

inline int Tetrahedron::FindFace(int32_t a, int32_t b, int32_t c) const {
  // Slots whose id is one of a, b, c; face f qualifies when all its slots do.
  // This is the face-by-face id test with each corner compared once.
  using namespace tetrahedron_detail;
  const Ids4 v = LoadIds(vertices);
  const int matching = LaneMask((v == a) | (v == b) | (v == c));
  if (matching == 0) return -1;  // every face has a slot
  for (int f = 0; f < 4; ++f) {
    const int slots = FaceSlotMask(f);
    if ((matching & slots) == slots) return f;
  }
  return -1;
}

inline bool SameCyclicOrder(const int32_t x[3], const int32_t y[3]) {
  return (y[0] == x[0] && y[1] == x[1] && y[2] == x[2]) || (y[0] == x[1] && y[1] == x[2] && y[2] == x[0]) ||
         (y[0] == x[2] && y[1] == x[0] && y[2] == x[1]);
}

inline int Tetrahedron::FindSharedFace(const Tetrahedron& other, bool opposite) const {
  // With four distinct corners here (and this record's table sound), FindFace
  // can only succeed on a face of `other` made of three distinct corners of this
  // record: other must have at least three slots whose ids are corners here, and
  // faces with a slot outside them are skipped unasked. The face FindFace then
  // finds is the one whose slots hold those three ids, read from the slots'
  // mask. A record with a repeated corner takes the full scan.
  using namespace tetrahedron_detail;
  const int32_t* v = vertices;
  const bool distinct = (v[0] != v[1]) & (v[0] != v[2]) & (v[0] != v[3]) & (v[1] != v[2]) & (v[1] != v[3]) &
                        (v[2] != v[3]);
  // Set bits per 4-bit mask, and the face of a sound table made of the slots in
  // a mask (faces 0..3 lack slots 3, 2, 0, 1).
  static constexpr int8_t kSlotCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
  static constexpr int8_t kFaceOfSlots[16] = {-1, -1, -1, -1, -1, -1, -1, 0, -1, -1, -1, 1, -1, 3, 2, -1};
  int common = 0xF;
  Ids4 here{};
  if (distinct) {
    here = LoadIds(v);
    const Ids4 w = LoadIds(other.vertices);
    common = LaneMask((w == v[0]) | (w == v[1]) | (w == v[2]) | (w == v[3]));
    if (kSlotCount[common] < 3) return -1;
  }
  for (int b = 0; b < 4; ++b) {
    const int slots = other.FaceSlotMask(b);
    if ((common & slots) != slots) continue;
    int32_t q[3];
    other.FaceVertices(b, q);
    const int e = distinct ? kFaceOfSlots[LaneMask((here == q[0]) | (here == q[1]) | (here == q[2]))] : FindFace(q);
    if (e < 0) continue;
    int32_t w[3];
    FaceVertices(e, w);
    if (SameCyclicOrder(q, w) != opposite) return e;
  }
  return -1;
}

// Removes record i from the mesh: every live neighbour's face shared with i (as
// found by FindSharedFace with opposite orientation) loses its link, then record i
// becomes the default record. A neighbour without such a face is left unchanged.
void Detach(List<Tetrahedron>& tetrahedra, int32_t i);

// Points the live neighbour across face f of record i back at i, through the
// neighbour's face with the same three ids. Nothing changes when there is no
// live neighbour or it has no such face.
void LinkBack(List<Tetrahedron>& tetrahedra, int32_t i, int f);
