// Record and record-list operations; see Tetrahedron.h.
#include "delaunay/Tetrahedron.h"

#include "delaunay/Predicates.h"

int32_t Tetrahedron::OppositeVertex(int f) const {
  const int mask = (1 << faces[f][0]) | (1 << faces[f][1]) | (1 << faces[f][2]);
  switch (mask) {
    case 7:
      return vertices[3];
    case 11:
      return vertices[2];
    case 13:
      return vertices[1];
    case 14:
      return vertices[0];
    default:
      return -1;
  }
}

int Tetrahedron::FindFace(int32_t a, int32_t b, int32_t c) const {
  // Slots whose id is one of a, b, c; face f qualifies when all its slots do.
  // This is the face-by-face id test with each corner compared once.
  // The masks are built without branches: which corners match is data that the
  // branch predictor cannot learn, and this runs for every link of every flip.
  int matching = 0;
  for (int s = 0; s < 4; ++s) {
    const int32_t v = vertices[s];
    matching |= static_cast<int>((v == a) | (v == b) | (v == c)) << s;
  }
  if (matching == 0) return -1;  // every face has a slot
  for (int f = 0; f < 4; ++f) {
    const int slots = (1 << faces[f][0]) | (1 << faces[f][1]) | (1 << faces[f][2]);
    if ((matching & slots) == slots) return f;
  }
  return -1;
}

bool SameCyclicOrder(const int32_t x[3], const int32_t y[3]) {
  return (y[0] == x[0] && y[1] == x[1] && y[2] == x[2]) || (y[0] == x[1] && y[1] == x[2] && y[2] == x[0]) ||
         (y[0] == x[2] && y[1] == x[0] && y[2] == x[1]);
}

int Tetrahedron::FindSharedFace(const Tetrahedron& other, bool opposite) const {
  // With four distinct corners here, FindFace can only succeed on a face of
  // `other` whose three corners are all corners of this record, so the others
  // are skipped unasked; a record with a repeated corner takes the full scan.
  bool distinct = true;
  for (int i = 0; i < 4 && distinct; ++i) {
    for (int j = i + 1; j < 4 && distinct; ++j) distinct = vertices[i] != vertices[j];
  }
  int common = 0xF;
  if (distinct) {
    common = 0;
    for (int s = 0; s < 4; ++s) {
      const int32_t v = other.vertices[s];
      if (v == vertices[0] || v == vertices[1] || v == vertices[2] || v == vertices[3]) common |= 1 << s;
    }
  }
  for (int b = 0; b < 4; ++b) {
    const int slots = (1 << other.faces[b][0]) | (1 << other.faces[b][1]) | (1 << other.faces[b][2]);
    if ((common & slots) != slots) continue;
    int32_t q[3];
    other.FaceVertices(b, q);
    const int e = FindFace(q);
    if (e < 0) continue;
    int32_t w[3];
    FaceVertices(e, w);
    if (SameCyclicOrder(q, w) != opposite) return e;
  }
  return -1;
}

bool Tetrahedron::IsFlat(const List<Vec3d>& points) const {
  return IsCoplanar(points[vertices[0]], points[vertices[1]], points[vertices[2]], points[vertices[3]]);
}

void Tetrahedron::OrientFaces(const List<Vec3d>& points) {
  if (IsFlat(points)) return;
  const Vec3d& p0 = points[vertices[0]];
  const Vec3d centroid =
      p0 + ((points[vertices[1]] - p0) + (points[vertices[2]] - p0) + (points[vertices[3]] - p0)) / 4.0;
  for (int f = 0; f < 4; ++f) {
    int32_t s[3];
    FaceVertices(f, s);
    if (FacePlaneDistance(points[s[0]], points[s[1]], points[s[2]], centroid) > kOrientFacesThreshold) ReverseFace(f);
  }
}

void Detach(List<Tetrahedron>& tetrahedra, int32_t i) {
  // The neighbours lie anywhere in a list far larger than the cache; asking for
  // all four first overlaps their loads.
  for (const int32_t k : tetrahedra[i].neighbours) {
    if (k >= 0) __builtin_prefetch(&tetrahedra[k]);
  }
  for (int f = 0; f < 4; ++f) {
    const int32_t k = tetrahedra[i].neighbours[f];
    if (k < 0 || !tetrahedra[k].IsLive()) continue;
    const int g = tetrahedra[k].FindSharedFace(tetrahedra[i], true);
    if (g >= 0) tetrahedra[k].neighbours[g] = -1;
  }
  tetrahedra[i].ResetToDefault();
}

void LinkBack(List<Tetrahedron>& tetrahedra, int32_t i, int f) {
  const int32_t k = tetrahedra[i].neighbours[f];
  if (k < 0 || !tetrahedra[k].IsLive()) return;
  int32_t ids[3];
  tetrahedra[i].FaceVertices(f, ids);
  const int g = tetrahedra[k].FindFace(ids);
  if (g >= 0) tetrahedra[k].neighbours[g] = i;
}
