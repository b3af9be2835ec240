// Geometric predicates of the tetrahedralization, on double-precision points.
//
// Every decision of the insertion and flip code (flat or not, inside or not, on a
// sphere or not) is taken here, against the fixed absolute tolerances below. They
// are raw determinant values or distances in scene units, not relative to the
// scale of the input: seeds spread over well under one unit meet them often.
// No exact arithmetic is used; nearly degenerate input yields 0 from Orient3D or
// InSphere and callers treat that as flat, respectively as on the sphere.
#pragma once

#include "core/Vec.h"

// |Orient3D| at or below this raw determinant counts as flat (six times the
// signed volume; a regular tetrahedron with an edge below about 0.112 is flat).
inline constexpr double kOrientTolerance = 0.001;
// |InSphere| at or below this raw determinant counts as on the sphere.
inline constexpr double kInSphereTolerance = 0.0001;
// A point up to this distance beyond a face plane still counts as inside.
inline constexpr double kInsideTolerance = 0.0001;
// OrientFaces reverses a face only when the centroid lies farther than this
// beyond its plane, so faces of small tetrahedra are never reversed.
inline constexpr double kOrientFacesThreshold = 0.1;
// The 3-2 flip puts the first edge corner on top unless it lies farther than
// this below the ring plane.
inline constexpr double kRingSideTolerance = 0.0001;
// SegmentHitsTriangle: determinants within this of zero mean the segment is
// parallel to the triangle (the single-precision value of 1e-5, widened).
inline constexpr double kParallelTolerance = static_cast<double>(0.00001f);
// SegmentHitsTriangle lengthens the segment by this at both ends.
inline constexpr double kSegmentEndSlack = 0.0001;

// Determinant of a row-major 4x4 matrix by cofactor expansion (2x2 minors of the
// last two rows, then 3x3, then the first row); no pivoting, no tolerance.
double Det4(const double m[4][4]);

// Determinant of a row-major 5x5 matrix by the same expansion; no tolerance.
double Det5(const double m[5][5]);

namespace predicates_detail {

inline double Minor2(const double* r0, const double* r1, int i, int j) { return r0[i] * r1[j] - r0[j] * r1[i]; }

// Det4's expansion, inlined into Orient3D, which every flip decision and every
// walk step calls several times: the compiler then sees the constant column of
// ones (a product with 1.0 is exact, so dropping it leaves every bit of the
// result as Det4 computes it) and the call goes.
[[gnu::always_inline]] inline double ExpandDet4(const double m[4][4]) {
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

}  // namespace predicates_detail

// Bound on the rounding error of Orient3D's determinant for points whose
// coordinates are all at most `largest` in magnitude. The expansion sums 24
// products of three coordinates at a depth of 9 roundings, so it errs by under
// 9 u times 24 largest^3 (u = 2^-53, about 2.4e-14 largest^3); 1e-13 leaves a
// wide margin. Infinite or NaN when `largest` is.
inline double Orient3DRoundingBound(double largest) { return 1e-13 * largest * largest * largest; }

// Whether the Orient3D value `det` of four points decides Orient3D of every
// reordering of them: each computed determinant lies within `bound` of the
// exact one, and the exact ones only differ by the reordering's sign, so when
// |det| exceeds the tolerance by twice the bound every reordering gives a
// non-zero value of sign(det) times the reordering's sign.
inline bool OrientationDecidesReorderings(double det, double bound) {
  return det < -(kOrientTolerance + 2.0 * bound) || det > kOrientTolerance + 2.0 * bound;
}

// Det4 of the rows (p, 1) for a, b, c, d: equals ((c - a) x (b - a)) . (d - a).
// Positive when d lies on the side of plane abc that (c - a) x (b - a) points to,
// so with an outward face (s0, s1, s2) a positive value means d is outside.
// Returns exactly 0 when |value| <= kOrientTolerance.
inline double Orient3D(const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& d) {
  const double m[4][4] = {{a.x, a.y, a.z, 1.0}, {b.x, b.y, b.z, 1.0}, {c.x, c.y, c.z, 1.0}, {d.x, d.y, d.z, 1.0}};
  const double det = predicates_detail::ExpandDet4(m);
  return (det < -kOrientTolerance || det > kOrientTolerance) ? det : 0.0;
}

// Det5 of the rows (x, y, z, x^2 + y^2 + z^2, 1) for a, b, c, d, e. Positive when
// Orient3D(a, b, c, d) > 0 and e lies inside the sphere through a, b, c, d;
// swapping two of a..d flips the sign. Exactly 0 when |value| <= kInSphereTolerance.
double InSphere(const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& d, const Vec3d& e);

// The fourth column of InSphere's rows: x^2 + y^2 + z^2 as it forms it.
inline double Lifted(const Vec3d& p) { return p.x * p.x + p.y * p.y + p.z * p.z; }

// InSphere with the Lifted values of a..e given in `lifted` (kept per point by
// a caller that tests each point many times): the same value, bit for bit.
double InSphereLifted(const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& d, const Vec3d& e,
                      const double lifted[5]);

// Orient3D(a, b, c, d) == 0, i.e. within kOrientTolerance of flat.
inline bool IsCoplanar(const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& d) {
  return Orient3D(a, b, c, d) == 0.0;
}

// Signed distance of q from the plane through a, b, c whose normal is
// normalize((c - a) x (b - a)), computed as n.q - n.a. Positive on the side the
// normal points to. The normal is not tested for zero length (a degenerate
// triangle gives NaN, which compares false everywhere).
inline double FacePlaneDistance(const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& q) {
  const Vec3d n = Normalized(Cross(c - a, b - a));
  return Dot(n, q) - Dot(n, a);
}

// Whether the segment from `from` to `to` meets triangle (k0, k1, k2): the
// ray-triangle test on the ray from `from` towards `to`. The triangle's edges and
// corners count (inclusive barycentric tests), the segment is lengthened by
// kSegmentEndSlack at both ends, a segment parallel to the triangle's plane
// (|det| < kParallelTolerance, which includes in-plane segments) and a segment of
// zero length never hit.
bool SegmentHitsTriangle(const Vec3d& from, const Vec3d& to, const Vec3d& k0, const Vec3d& k1, const Vec3d& k2);

// Whether the coplanar segments (a, b) and (c, d) cross at a point interior to
// both: a and b strictly on opposite sides of line cd and c and d strictly on
// opposite sides of line ab, within their common plane. Exact signs, no
// tolerance: touching, collinear and parallel segments do not cross. This is the
// convexity test of a quadrilateral a, c, b, d with diagonals ab and cd.
bool SegmentsCrossInPlane(const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& d);
