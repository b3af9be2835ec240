// Determinants and the predicates built on them; see Predicates.h.
#include "delaunay/Predicates.h"

namespace {

using predicates_detail::Minor2;

// The expansions are inlined into the predicates so that the compiler sees their
// constant column of ones: a product with 1.0 is exact, so dropping it leaves
// every bit of the result as the out-of-line Det4 and Det5 compute it, for a
// third of the work. Loops over columns are written out for the same reason.
[[gnu::always_inline]] inline double ExpandDet5(const double m[5][5]) {
  const double* r3 = m[3];
  const double* r4 = m[4];
  // 2x2 minors of rows 3, 4 on columns i < j.
  const double t01 = Minor2(r3, r4, 0, 1), t02 = Minor2(r3, r4, 0, 2), t03 = Minor2(r3, r4, 0, 3);
  const double t04 = Minor2(r3, r4, 0, 4), t12 = Minor2(r3, r4, 1, 2), t13 = Minor2(r3, r4, 1, 3);
  const double t14 = Minor2(r3, r4, 1, 4), t23 = Minor2(r3, r4, 2, 3), t24 = Minor2(r3, r4, 2, 4);
  const double t34 = Minor2(r3, r4, 3, 4);
  // 3x3 minors of rows 2..4 on columns i < j < k: r2[i] t_jk - r2[j] t_ik + r2[k] t_ij.
  const double* r2 = m[2];
  const double h012 = r2[0] * t12 - r2[1] * t02 + r2[2] * t01;
  const double h013 = r2[0] * t13 - r2[1] * t03 + r2[3] * t01;
  const double h014 = r2[0] * t14 - r2[1] * t04 + r2[4] * t01;
  const double h023 = r2[0] * t23 - r2[2] * t03 + r2[3] * t02;
  const double h024 = r2[0] * t24 - r2[2] * t04 + r2[4] * t02;
  const double h034 = r2[0] * t34 - r2[3] * t04 + r2[4] * t03;
  const double h123 = r2[1] * t23 - r2[2] * t13 + r2[3] * t12;
  const double h124 = r2[1] * t24 - r2[2] * t14 + r2[4] * t12;
  const double h134 = r2[1] * t34 - r2[3] * t14 + r2[4] * t13;
  const double h234 = r2[2] * t34 - r2[3] * t24 + r2[4] * t23;
  // 4x4 minors of rows 1..4 without column c, over the remaining columns in order.
  const double* r1 = m[1];
  const double f0 = r1[1] * h234 - r1[2] * h134 + r1[3] * h124 - r1[4] * h123;
  const double f1 = r1[0] * h234 - r1[2] * h034 + r1[3] * h024 - r1[4] * h023;
  const double f2 = r1[0] * h134 - r1[1] * h034 + r1[3] * h014 - r1[4] * h013;
  const double f3 = r1[0] * h124 - r1[1] * h024 + r1[2] * h014 - r1[4] * h012;
  const double f4 = r1[0] * h123 - r1[1] * h023 + r1[2] * h013 - r1[3] * h012;
  return m[0][0] * f0 - m[0][1] * f1 + m[0][2] * f2 - m[0][3] * f3 + m[0][4] * f4;
}

}  // namespace

double Det4(const double m[4][4]) { return predicates_detail::ExpandDet4(m); }

double Det5(const double m[5][5]) { return ExpandDet5(m); }

double InSphere(const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& d, const Vec3d& e) {
  const double lifted[5] = {Lifted(a), Lifted(b), Lifted(c), Lifted(d), Lifted(e)};
  return InSphereLifted(a, b, c, d, e, lifted);
}

double InSphereLifted(const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& d, const Vec3d& e,
                      const double lifted[5]) {
  const Vec3d* p[5] = {&a, &b, &c, &d, &e};
  double m[5][5];
  for (int r = 0; r < 5; ++r) {
    const Vec3d& v = *p[r];
    m[r][0] = v.x;
    m[r][1] = v.y;
    m[r][2] = v.z;
    m[r][3] = lifted[r];
    m[r][4] = 1.0;
  }
  const double det = ExpandDet5(m);
  return (det < -kInSphereTolerance || det > kInSphereTolerance) ? det : 0.0;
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
