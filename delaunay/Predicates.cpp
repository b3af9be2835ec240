// Determinants and the predicates built on them; see Predicates.h.
#include "delaunay/Predicates.h"

namespace {

double Minor2(const double* r0, const double* r1, int i, int j) { return r0[i] * r1[j] - r0[j] * r1[i]; }

}  // namespace

double Det4(const double m[4][4]) {
  const double* r2 = m[2];
  const double* r3 = m[3];
  const double m01 = Minor2(r2, r3, 0, 1), m02 = Minor2(r2, r3, 0, 2), m03 = Minor2(r2, r3, 0, 3);
  const double m12 = Minor2(r2, r3, 1, 2), m13 = Minor2(r2, r3, 1, 3), m23 = Minor2(r2, r3, 2, 3);
  const double* r1 = m[1];
  // 3x3 minors of rows 1..3 without column c.
  const double c0 = r1[1] * m23 - r1[2] * m13 + r1[3] * m12;
  const double c1 = r1[0] * m23 - r1[2] * m03 + r1[3] * m02;
  const double c2 = r1[0] * m13 - r1[1] * m03 + r1[3] * m01;
  const double c3 = r1[0] * m12 - r1[1] * m02 + r1[2] * m01;
  return m[0][0] * c0 - m[0][1] * c1 + m[0][2] * c2 - m[0][3] * c3;
}

double Det5(const double m[5][5]) {
  const double* r3 = m[3];
  const double* r4 = m[4];
  double two[5][5];  // two[i][j], i < j: 2x2 minor of rows 3, 4 on columns i, j
  for (int i = 0; i < 5; ++i) {
    for (int j = i + 1; j < 5; ++j) two[i][j] = Minor2(r3, r4, i, j);
  }
  const double* r2 = m[2];
  double three[5][5][5];  // three[i][j][k], i < j < k: 3x3 minor of rows 2..4
  for (int i = 0; i < 5; ++i) {
    for (int j = i + 1; j < 5; ++j) {
      for (int k = j + 1; k < 5; ++k) three[i][j][k] = r2[i] * two[j][k] - r2[j] * two[i][k] + r2[k] * two[i][j];
    }
  }
  const double* r1 = m[1];
  double four[5];  // four[c]: 4x4 minor of rows 1..4 without column c
  for (int c = 0; c < 5; ++c) {
    int col[4];
    for (int k = 0, n = 0; k < 5; ++k) {
      if (k != c) col[n++] = k;
    }
    four[c] = r1[col[0]] * three[col[1]][col[2]][col[3]] - r1[col[1]] * three[col[0]][col[2]][col[3]] +
              r1[col[2]] * three[col[0]][col[1]][col[3]] - r1[col[3]] * three[col[0]][col[1]][col[2]];
  }
  return m[0][0] * four[0] - m[0][1] * four[1] + m[0][2] * four[2] - m[0][3] * four[3] + m[0][4] * four[4];
}

double Orient3D(const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& d) {
  const double m[4][4] = {{a.x, a.y, a.z, 1.0}, {b.x, b.y, b.z, 1.0}, {c.x, c.y, c.z, 1.0}, {d.x, d.y, d.z, 1.0}};
  const double det = Det4(m);
  return (det < -kOrientTolerance || det > kOrientTolerance) ? det : 0.0;
}

double InSphere(const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& d, const Vec3d& e) {
  const Vec3d* p[5] = {&a, &b, &c, &d, &e};
  double m[5][5];
  for (int r = 0; r < 5; ++r) {
    const Vec3d& v = *p[r];
    m[r][0] = v.x;
    m[r][1] = v.y;
    m[r][2] = v.z;
    m[r][3] = v.x * v.x + v.y * v.y + v.z * v.z;
    m[r][4] = 1.0;
  }
  const double det = Det5(m);
  return (det < -kInSphereTolerance || det > kInSphereTolerance) ? det : 0.0;
}

bool IsCoplanar(const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& d) { return Orient3D(a, b, c, d) == 0.0; }

double FacePlaneDistance(const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& q) {
  const Vec3d n = Normalized(Cross(c - a, b - a));
  return Dot(n, q) - Dot(n, a);
}

bool SegmentHitsTriangle(const Vec3d& from, const Vec3d& to, const Vec3d& k0, const Vec3d& k1, const Vec3d& k2) {
  Vec3d dir = to - from;
  const double len = dir.Normalize();
  const Vec3d edge1 = k1 - k0;
  const Vec3d edge2 = k2 - k0;
  const Vec3d pvec = Cross(dir, edge2);
  const double det = Dot(edge1, pvec);
  if (det > -kParallelTolerance && det < kParallelTolerance) return false;
  const double inv = 1.0 / det;
  const Vec3d tvec = from - k0;
  const double u = Dot(tvec, pvec) * inv;
  if (u < 0.0 || u > 1.0) return false;
  const Vec3d qvec = Cross(tvec, edge1);
  const double v = Dot(dir, qvec) * inv;
  if (v < 0.0 || u + v > 1.0) return false;
  const double t = Dot(edge2, qvec) * inv;
  return t >= -kSegmentEndSlack && t <= len + kSegmentEndSlack;
}

bool SegmentsCrossInPlane(const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& d) {
  // Sides are compared through the plane normal of each segment pair, so the test
  // needs no 2D frame and tolerates the slight non-planarity of nearly coplanar
  // points.
  const Vec3d ab = b - a;
  const Vec3d cd = d - c;
  const bool cdSplitByAb = Dot(Cross(ab, c - a), Cross(ab, d - a)) < 0.0;
  const bool abSplitByCd = Dot(Cross(cd, a - c), Cross(cd, b - c)) < 0.0;
  return cdSplitByAb && abSplitByCd;
}
