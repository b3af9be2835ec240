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
  for (int f = 0; f < 4; ++f) {
    bool all = true;
    for (int k = 0; k < 3 && all; ++k) {
      const int32_t v = vertices[faces[f][k]];
      all = v == a || v == b || v == c;
    }
    if (all) return f;
  }
  return -1;
}

bool SameCyclicOrder(const int32_t x[3], const int32_t y[3]) {
  return (y[0] == x[0] && y[1] == x[1] && y[2] == x[2]) || (y[0] == x[1] && y[1] == x[2] && y[2] == x[0]) ||
         (y[0] == x[2] && y[1] == x[0] && y[2] == x[1]);
}

int Tetrahedron::FindSharedFace(const Tetrahedron& other, bool opposite) const {
  for (int b = 0; b < 4; ++b) {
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
