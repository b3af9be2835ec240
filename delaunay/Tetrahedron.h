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

  bool IsLive() const { return vertices[0] >= 0 && vertices[1] >= 0 && vertices[2] >= 0 && vertices[3] >= 0; }

  // The three point ids of face f in face order.
  void FaceVertices(int f, int32_t out[3]) const {
    out[0] = vertices[faces[f][0]];
    out[1] = vertices[faces[f][1]];
    out[2] = vertices[faces[f][2]];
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
  void OrientFaces(const List<Vec3d>& points);

  void ResetToDefault() { *this = Tetrahedron(); }

  friend bool operator==(const Tetrahedron&, const Tetrahedron&) = default;
};

static_assert(sizeof(Tetrahedron) == 20 * sizeof(int32_t), "twenty int32, no padding");

// Whether y is x up to a cyclic shift: y = x, (x1, x2, x0) or (x2, x0, x1).
bool SameCyclicOrder(const int32_t x[3], const int32_t y[3]);

// Removes record i from the mesh: every live neighbour's face shared with i (as
// found by FindSharedFace with opposite orientation) loses its link, then record i
// becomes the default record. A neighbour without such a face is left unchanged.
void Detach(List<Tetrahedron>& tetrahedra, int32_t i);

// Points the live neighbour across face f of record i back at i, through the
// neighbour's face with the same three ids. Nothing changes when there is no
// live neighbour or it has no such face.
void LinkBack(List<Tetrahedron>& tetrahedra, int32_t i, int f);
