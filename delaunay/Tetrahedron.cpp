// Record and record-list operations; see Tetrahedron.h.
#include "delaunay/Tetrahedron.h"

#include "delaunay/Predicates.h"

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
