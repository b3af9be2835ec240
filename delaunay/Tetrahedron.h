// The tetrahedron record of the tetrahedralization: twenty int32 in a fixed layout
// that the fracture code reads directly.
//
// A record names its four corners by point index, its four neighbours by record
// index (-1 for none) and, per face, the three corner slots that form it; the
// order of those slots carries the face's orientation (outward when correct).
// A record is live when all four corners are >= 0; a dead record is always the
// default record.
#pragma once

#include <cstdint>

struct Tetrahedron {
  int32_t vertices[4] = {-1, -1, -1, -1};
  int32_t neighbours[4] = {-1, -1, -1, -1};
  // Default table: faces 0..3 are opposite slots 3, 2, 0 and 1.
  int32_t faces[4][3] = {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}};

  bool IsLive() const { return vertices[0] >= 0 && vertices[1] >= 0 && vertices[2] >= 0 && vertices[3] >= 0; }

  // The three point ids of face f in face order.
  void FaceVertices(int f, int32_t out[3]) const {
    out[0] = vertices[faces[f][0]];
    out[1] = vertices[faces[f][1]];
    out[2] = vertices[faces[f][2]];
  }

  friend bool operator==(const Tetrahedron&, const Tetrahedron&) = default;
};

static_assert(sizeof(Tetrahedron) == 20 * sizeof(int32_t), "twenty int32, no padding");
