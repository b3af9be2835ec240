// Cell planes from the tetrahedralization: incidence, Delaunay neighbours, and the
// bisector plane of a seed and a neighbour through a circumcentre.
//
// Every circumcentre of a tetrahedron having both points as corners lies on
// their bisector, so any candidate gives the same plane up to rounding; the
// smallest sphere is taken because its centre is the least affected by rounding
// of the determinants, and among equal radii the first one in incidence order
// wins, which makes the plane reproducible.
#include <cmath>
#include <limits>

#include "delaunay/Predicates.h"
#include "fracture/Fracture.h"
#include "fracture/Tolerances.h"

namespace {

bool IsUsable(const Tetrahedron& t, int32_t pointCount) {
  if (!t.IsLive()) return false;
  for (const int32_t v : t.vertices) {
    if (v >= pointCount) return false;
  }
  return true;
}

bool HasCorner(const Tetrahedron& t, int32_t point) {
  return t.vertices[0] == point || t.vertices[1] == point || t.vertices[2] == point || t.vertices[3] == point;
}

}  // namespace

void BuildIncidence(int32_t pointCount, const List<Tetrahedron>& tetrahedra, List<List<int32_t>>& incidence) {
  incidence.Resize(pointCount);
  incidence.num = pointCount > 0 ? pointCount : 0;
  for (int32_t t = 0; t < tetrahedra.num; ++t) {
    // A record naming a point outside the list cannot be placed and is skipped.
    if (!IsUsable(tetrahedra[t], pointCount)) continue;
    for (const int32_t v : tetrahedra[t].vertices) incidence[v].Append(t);
  }
}

void CollectNeighbours(int32_t seed, const List<List<int32_t>>& incidence, const List<Tetrahedron>& tetrahedra,
                       List<int32_t>& neighbours) {
  neighbours.num = 0;
  for (const int32_t t : incidence[seed]) {
    for (int f = 0; f < 4; ++f) {
      int32_t v[3];
      tetrahedra[t].FaceVertices(f, v);
      if (v[0] == seed) {
        neighbours.AddUnique(v[1]);
        neighbours.AddUnique(v[2]);
      } else if (v[1] == seed) {
        neighbours.AddUnique(v[0]);
        neighbours.AddUnique(v[2]);
      } else if (v[2] == seed) {
        neighbours.AddUnique(v[0]);
        neighbours.AddUnique(v[1]);
      }
    }
  }
}

bool Circumsphere(const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& d, Vec3d& centre, double& radius) {
  const Vec3d* corners[4] = {&a, &b, &c, &d};
  double rows[4][4];
  for (int r = 0; r < 4; ++r) {
    const Vec3d& p = *corners[r];
    rows[r][0] = p.x;
    rows[r][1] = p.y;
    rows[r][2] = p.z;
    rows[r][3] = 1.0;
  }
  const double m = Det4(rows);
  if (std::fabs(m) < fracture_tolerance::kDegenerateCircumsphere) return false;

  double w[4];
  for (int r = 0; r < 4; ++r) {
    const Vec3d& p = *corners[r];
    w[r] = p.x * p.x + p.y * p.y + p.z * p.z;
  }
  // Dx, Dy and Dz replace the column of one coordinate by w; K replaces the ones.
  double dx[4][4], dy[4][4], dz[4][4], k[4][4];
  for (int r = 0; r < 4; ++r) {
    const Vec3d& p = *corners[r];
    const double rx[4] = {w[r], p.y, p.z, 1.0};
    const double ry[4] = {w[r], p.x, p.z, 1.0};
    const double rz[4] = {w[r], p.x, p.y, 1.0};
    const double rk[4] = {w[r], p.x, p.y, p.z};
    for (int col = 0; col < 4; ++col) {
      dx[r][col] = rx[col];
      dy[r][col] = ry[col];
      dz[r][col] = rz[col];
      k[r][col] = rk[col];
    }
  }
  const Vec3d centreOut(0.5 * Det4(dx) / m, -0.5 * Det4(dy) / m, 0.5 * Det4(dz) / m);
  const double kOverM = Det4(k) / m;
  centre = centreOut;
  radius = std::sqrt(centreOut.x * centreOut.x + centreOut.y * centreOut.y + centreOut.z * centreOut.z - kOverM);
  return true;
}

bool CellPlane(int32_t seed, int32_t neighbour, const List<Vec3d>& points, const List<List<int32_t>>& incidence,
               const List<Tetrahedron>& tetrahedra, float shrinking, MPlane& plane) {
  double best = std::numeric_limits<double>::max();
  Vec3d centre;
  int32_t found = 0;
  for (const int32_t t : incidence[seed]) {
    const Tetrahedron& tet = tetrahedra[t];
    if (!HasCorner(tet, neighbour)) continue;
    Vec3d candidate;
    double radius = 0.0;
    if (!Circumsphere(points[tet.vertices[0]], points[tet.vertices[1]], points[tet.vertices[2]],
                      points[tet.vertices[3]], candidate, radius)) {
      continue;
    }
    ++found;
    if (radius < best) {
      best = radius;
      centre = candidate;
    }
  }
  if (found == 0) return false;
  Vec3d dir = points[neighbour] - points[seed];
  const double length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
  if (length > 0.0) dir = dir / length;
  const double offset = static_cast<double>(shrinking) - Dot(dir, centre);
  plane.setPlane(dir.x, dir.y, dir.z, offset);
  return true;
}
