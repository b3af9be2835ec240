// Record and record-list operations; see Tetrahedron.h.
#include "delaunay/Tetrahedron.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "delaunay/Predicates.h"

bool Tetrahedron::IsFlat(const List<Vec3d>& points) const {
  return IsCoplanar(points[vertices[0]], points[vertices[1]], points[vertices[2]], points[vertices[3]]);
}

void Tetrahedron::OrientFacesByPlanes(const List<Vec3d>& points) {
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

namespace {

// Whether the default face table of corners a, b, c, d (slot orientation
// `orientation`, computed as IsFlat computes it) is outward so clearly that no
// face plane can have the centroid beyond kOrientFacesThreshold, however the
// distances round.
//
// For the default table, a negative exact slot orientation makes every face
// outward, and the exact distance of the exact centroid from face f is then
// -h_f / 4 < 0. The computed orientation lies within 1e-13 M^3 of the exact one
// (M the largest coordinate magnitude; a 24-term expansion of depth 9 errs by
// at most 9 u times 24 M^3). The computed distance differs from -h_f / 4 by
// the rounding of the centroid and of the plane offset (under 150 u M) and by
// the turn of the rounded normal times the centroid's distance from the face:
// the cross product errs by under 18 u D^2 (D bounds every distance between the
// corners), over a normal of length at least |orientation| / D, for at most
// 36 u D^4 / |orientation|. With 1e-13 (some 900 u) for each u-constant, a sum
// below the threshold means the literal loop reverses nothing.
constexpr double kRounding = 1e-13;

bool ClearlyOutward(const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& d, double orientation) {
  if (!(orientation < 0.0)) return false;
  Vec3d lo = a, hi = a;
  for (const Vec3d* p : {&b, &c, &d}) {
    lo = Vec3d(std::min(lo.x, p->x), std::min(lo.y, p->y), std::min(lo.z, p->z));
    hi = Vec3d(std::max(hi.x, p->x), std::max(hi.y, p->y), std::max(hi.z, p->z));
  }
  const Vec3d extent = hi - lo;
  const double diameterSquared = Dot(extent, extent) * (1.0 + 1e-9);
  const double largest = std::max({-lo.x, -lo.y, -lo.z, hi.x, hi.y, hi.z});
  const double exactAtLeast = -orientation - kRounding * largest * largest * largest;
  if (!(exactAtLeast > 0.0) || !(largest < 1e30)) return false;
  const double error = kRounding * (diameterSquared * diameterSquared / exactAtLeast + largest);
  return error < kOrientFacesThreshold;
}

}  // namespace

double Tetrahedron::ClearlyOutwardBelow(double largest, double diameter) {
  // ClearlyOutward holds when -orientation - k L^3 = X > 0 and k (D^4 / X + L)
  // < threshold, i.e. -orientation > k L^3 + k D^4 / (threshold - k L); the
  // factors cover the rounding of this value and of the corners' own D^2.
  const double diameterSquared = diameter * diameter * (1.0 + 1e-9);
  const double room = kOrientFacesThreshold - kRounding * largest;
  const double bound =
      (kRounding * largest * largest * largest + kRounding * diameterSquared * diameterSquared / room) * (1.0 + 1e-6);
  return room > 0.0 && std::isfinite(bound) ? bound : std::numeric_limits<double>::infinity();
}

double Tetrahedron::OrientFaces(const List<Vec3d>& points, double outwardBelow) {
  // Flips build their records on the default table; when the corners make it
  // clearly outward the plane tests can only keep every face.
  double orientation = std::numeric_limits<double>::quiet_NaN();
  if (HasDefaultFaces()) {
    const Vec3d &a = points[vertices[0]], &b = points[vertices[1]], &c = points[vertices[2]], &d = points[vertices[3]];
    orientation = Orient3D(a, b, c, d);
    if (orientation == 0.0) return orientation;  // flat: IsFlat leaves it as it is
    if (orientation < -outwardBelow || ClearlyOutward(a, b, c, d, orientation)) return orientation;
  }
  OrientFacesByPlanes(points);  // faces only, the corners stay
  return orientation;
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
