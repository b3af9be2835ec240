#include "cap/PlanarPredicates.h"

#include <cfloat>
#include <cmath>

namespace {

// The in-circle determinant's terms: subtracting row d from the other three
// leaves the 3x3 determinant of the translated, lifted points, the same value
// with far less cancellation.
struct InCircleTerms {
  double adx, ady, bdx, bdy, cdx, cdy;
  double aLift, bLift, cLift;

  InCircleTerms(const Vec2f& a, const Vec2f& b, const Vec2f& c, const Vec2f& d)
      : adx(static_cast<double>(a.x) - d.x), ady(static_cast<double>(a.y) - d.y),
        bdx(static_cast<double>(b.x) - d.x), bdy(static_cast<double>(b.y) - d.y),
        cdx(static_cast<double>(c.x) - d.x), cdy(static_cast<double>(c.y) - d.y),
        aLift(adx * adx + ady * ady), bLift(bdx * bdx + bdy * bdy), cLift(cdx * cdx + cdy * cdy) {}

  // The determinant for a, b, c in the given order.
  double Det() const {
    return aLift * (bdx * cdy - cdx * bdy) + bLift * (cdx * ady - adx * cdy) + cLift * (adx * bdy - bdx * ady);
  }
  // The same sum with every product taken in absolute value.
  double Permanent() const {
    return aLift * (std::fabs(bdx * cdy) + std::fabs(cdx * bdy)) + bLift * (std::fabs(cdx * ady) + std::fabs(adx * cdy)) +
           cLift * (std::fabs(adx * bdy) + std::fabs(bdx * ady));
  }
};

// Relative bound on the rounding error of the determinant above (differences,
// products and sums in double), as derived for the classic floating-point
// in-circle filter.
constexpr double kEpsilon = 0x1p-53;
constexpr double kInCircleErrorBound = (10.0 + 96.0 * kEpsilon) * kEpsilon;

}  // namespace

float InCircle(const Vec2f& a, const Vec2f& b, const Vec2f& c, const Vec2f& d) {
  const float value = static_cast<float>(InCircleTerms(a, b, c, d).Det());
  return Orient2D(a, b, c) > 0.0f ? value : -value;
}

// The permanent is only summed for a determinant over the threshold, which most
// tests of the flip loop are not.
bool InCircleCertainlyAbove(const Vec2f& a, const Vec2f& b, const Vec2f& c, const Vec2f& d, float threshold) {
  return InCircleCertainlyAbove(a, b, c, d, threshold, Orient2D(a, b, c) > 0.0f);
}

bool InCircleCertainlyAbove(const Vec2f& a, const Vec2f& b, const Vec2f& c, const Vec2f& d, float threshold,
                            bool counterClockwise) {
  const InCircleTerms terms(a, b, c, d);
  const double det = counterClockwise ? terms.Det() : -terms.Det();
  return static_cast<float>(det) > threshold && det > kInCircleErrorBound * terms.Permanent();
}

bool SegmentsCross(const Vec2f& p1, const Vec2f& p2, const Vec2f& p3, const Vec2f& p4) {
  const float s1 = Orient2D(p1, p2, p4);
  const float s2 = Orient2D(p1, p2, p3);
  // Sign products in double: a float product of two tiny values could underflow
  // to zero and hide a proper crossing.
  if (s1 == 0.0f || s2 == 0.0f || static_cast<double>(s1) * s2 >= 0.0) return false;
  const float s3 = Orient2D(p3, p4, p1);
  const float s4 = s3 + s2 - s1;  // Orient2D(p3, p4, p2) without a fourth evaluation
  return static_cast<double>(s3) * s4 < 0.0;
}

PointOnSegmentResult PointOnSegment(const Vec2f& a, const Vec2f& b, const Vec2f& p, OnSegmentTolerance tolerance) {
  const double abx = static_cast<double>(b.x) - a.x, aby = static_cast<double>(b.y) - a.y;
  const double apx = static_cast<double>(p.x) - a.x, apy = static_cast<double>(p.y) - a.y;
  const double len = std::sqrt(abx * abx + aby * aby);
  if (len == 0.0) return {false, FLT_MAX};
  const double apLen = std::sqrt(apx * apx + apy * apy);
  // |p - a| times the cosine between the two directions, over the length.
  const double t = apLen == 0.0 ? 0.0 : apLen * ((abx / len) * (apx / apLen) + (aby / len) * (apy / apLen)) / len;
  const float tRounded = static_cast<float>(t);
  if (tRounded < tolerance.tMargin || tRounded > 1.0f - tolerance.tMargin) return {false, FLT_MAX};
  const double offX = static_cast<double>(p.x) - (a.x + t * abx);
  const double offY = static_cast<double>(p.y) - (a.y + t * aby);
  const float distance = static_cast<float>(std::sqrt(offX * offX + offY * offY));
  return {distance <= static_cast<float>(len) * tolerance.relTol, distance};
}

// With u = b - a and w = p - a as computed, PointOnSegment puts p on the segment
// only with its foot parameter t within [0, 1] (after rounding to float) and
// the computed distance d of p from a + t u at most fl(fl(|u|) relTol). Then:
// - d, rounded twice (double, float) from the computed offset o, is at least
//   |o| (1 - 2^-23) - 2^-149, and the bound on d is at most
//   |u| relTol (1 + 2^-21) + 2^-149 (the absolute terms: rounding to a float
//   below the normal range);
// - o differs from the exact p - a - t u by at most 2^-50 S (S the sum of the
//   magnitudes of a, p and u, t being at most 1 + 2^-23), and the exact offset
//   is at least as long as the distance of p from the line, |u x (p - a)| / |u|;
// - the computed cross product differs from u x (p - a) by at most
//   2^-50 |u|1 |w|1 (w's rounding and the two products and their difference).
// So on the segment |cross| <= |u|^2 relTol (1 + 2^-20) + |u| (2^-49 S + 2^-147)
// + 2^-50 |u|1 |w|1. The test below uses |u|1 >= |u| and twice the error terms,
// which also covers the rounding of the bound itself (a few 2^-53 relative), and
// its inputs are floats, so no product underflows to zero in double.
bool MayLieOnSegment(const Vec2f& a, const Vec2f& b, const Vec2f& p, OnSegmentTolerance tolerance) {
  const double ux = static_cast<double>(b.x) - a.x, uy = static_cast<double>(b.y) - a.y;
  const double wx = static_cast<double>(p.x) - a.x, wy = static_cast<double>(p.y) - a.y;
  const double cross = std::fabs(ux * wy - uy * wx);
  const double uLength1 = std::fabs(ux) + std::fabs(uy);
  const double wLength1 = std::fabs(wx) + std::fabs(wy);
  const double magnitudes = std::fabs(static_cast<double>(a.x)) + std::fabs(static_cast<double>(a.y)) +
                            std::fabs(static_cast<double>(p.x)) + std::fabs(static_cast<double>(p.y)) + 2.0 * uLength1;
  const double bound = (ux * ux + uy * uy) * tolerance.relTol * (1.0 + 0x1p-19) +
                       uLength1 * (0x1p-47 * magnitudes + 0x1p-48 * wLength1 + 0x1p-146);
  // NaN compares false: non-finite input is left to PointOnSegment.
  return !(cross > bound);
}

bool TriangleHoldsPoint(const Vec2f& a, const Vec2f& b, const Vec2f& c, const Vec2f& p) {
  const float area = Orient2D(a, b, c);
  if (area == 0.0f) return false;
  return Orient2D(p, b, c) / area >= 0.0f && Orient2D(p, c, a) / area >= 0.0f && Orient2D(p, a, b) / area >= 0.0f;
}

namespace {

// Bound on the rounding error of Orient2DAt relative to |acx bcy| + |acy bcx|:
// eight times the (3 + 16 eps) eps of the classic filter, which covers the
// rounded differences, the products and the sum.
constexpr double kOrientErrorBound = 0x1p-50;

double OrientMagnitude(const Vec2f& a, const Vec2f& b, const Vec2f& c) {
  const double acx = static_cast<double>(a.x) - c.x, acy = static_cast<double>(a.y) - c.y;
  const double bcx = static_cast<double>(b.x) - c.x, bcy = static_cast<double>(b.y) - c.y;
  return std::fabs(acx * bcy) + std::fabs(acy * bcx);
}

double Distance(const Vec2f& a, const Vec2f& b) {
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

// |dx| + |dy|: at least the distance, without a root.
double TaxicabDistance(const Vec2f& a, const Vec2f& b) {
  return std::fabs(static_cast<double>(b.x) - a.x) + std::fabs(static_cast<double>(b.y) - a.y);
}

}  // namespace

// Let p lie at distance d from the triangle, A be its exact doubled area, L its
// longest side. Along the direction from the nearest point of the triangle to p
// every corner lies at least d behind p and the corners span at most L, so the
// barycentric coordinates summing to 1 make one of them at most -d / (2L): the
// exact Orient2D of p with that side is at most -A d / (2L). Its rounding error
// is at most 2^-50 |p - c| |b - c| <= 2^-50 (d + L) L. So when
//   A d / (2L) - 2^-50 (d + L) L >= tau,
// the computed value has the wrong sign and a size tau that neither the float
// rounding nor the division by the area can bring to zero, and the ratio is
// negative. Solving for d gives the margin; twice the error bound is used.
HoldingMargin TriangleHoldingMargin(const Vec2f& a, const Vec2f& b, const Vec2f& c) {
  HoldingMargin result;
  result.margin = INFINITY;
  const double area = Orient2DAt(a, b, c.x, c.y);
  const double error = kOrientErrorBound * OrientMagnitude(a, b, c);
  if (!(area > error) || !std::isfinite(area)) return result;
  result.counterClockwise = true;
  // The float area must stay finite, or every ratio is zero.
  if (!(area < 0.25 * FLT_MAX)) return result;
  const double exactArea = area - error;
  const double longest = std::fmax(Distance(a, b), std::fmax(Distance(b, c), Distance(c, a))) * (1.0 + 0x1p-40);
  const double tau = std::fmax(0x1p-120, area * 0x1p-100);
  const double error2 = 2.0 * kOrientErrorBound;
  const double denominator = exactArea / (2.0 * longest) - error2 * longest;
  if (!(denominator > 0.0)) return result;
  const double margin = (error2 * longest * longest + tau) / denominator * (1.0 + 0x1p-20);
  if (std::isfinite(margin)) result.margin = margin;
  return result;
}

// With A the area and error of TriangleHoldingMargin, L its longest side and
// e = 2^-49, its margin is f(L) = 2L (e L^2 + tau) / (A - 2 e L^2) (1 + 2^-20),
// which grows with L. The taxicab length of the longest side, raised by 2^-38,
// is at least the L it computes. Where A >= 4 e L^2 its denominator loses at
// most half to the subtraction, so its rounding stays within a few 2^-53, and a
// bound at 2^-19 over f with the taxicab length settles margin <= radius the
// way the margin itself would. Elsewhere, and for every triangle that is not
// certainly counter-clockwise, the margin is computed.
HoldingClass ClassifyHoldingMargin(const Vec2f& a, const Vec2f& b, const Vec2f& c, double radius) {
  const double area = Orient2DAt(a, b, c.x, c.y);
  const double error = kOrientErrorBound * OrientMagnitude(a, b, c);
  // The first two tests are TriangleHoldingMargin's counter-clockwise ones (a
  // NaN fails both), the third its finite float area.
  if (area > error && area < 0.25 * FLT_MAX) {
    const double exactArea = area - error;
    // Finite coordinates here (the area is finite): plain maxima.
    const double ab = TaxicabDistance(a, b), bc = TaxicabDistance(b, c), ca = TaxicabDistance(c, a);
    const double longest = (ab > bc ? (ab > ca ? ab : ca) : (bc > ca ? bc : ca)) * (1.0 + 0x1p-38);
    const double scaledArea = area * 0x1p-100;
    const double tau = scaledArea > 0x1p-120 ? scaledArea : 0x1p-120;
    const double squareTerm = 2.0 * kOrientErrorBound * longest * longest;
    if (exactArea >= 4.0 * squareTerm &&
        (squareTerm + tau) * 2.0 * longest * (1.0 + 0x1p-19) <= radius * (exactArea - 2.0 * squareTerm)) {
      return {true, true};
    }
  }
  const HoldingMargin margin = TriangleHoldingMargin(a, b, c);
  return {margin.counterClockwise, margin.margin <= radius};
}

// Within `radius` of a counter-clockwise triangle, p is at most `radius` to the
// right of each side's line: exact Orient2D of side and p at least -radius times
// the side's length. Rounding is allowed for generously.
bool MayLieWithin(const Vec2f& a, const Vec2f& b, const Vec2f& c, const Vec2f& p, double radius) {
  const Vec2f* corners[3] = {&a, &b, &c};
  for (int k = 0; k < 3; ++k) {
    const Vec2f& from = *corners[k];
    const Vec2f& to = *corners[(k + 1) % 3];
    const double orient = Orient2DAt(from, to, p.x, p.y);
    // A finite orientation means finite coordinates and so a finite slack of at
    // least 0, which cannot bring a sum with orient >= 0 below 0: the test
    // below passes without its roots.
    if (orient >= 0.0 && orient < INFINITY) continue;
    const double slack = radius * Distance(from, to) * (1.0 + 0x1p-20) + 2.0 * kOrientErrorBound * OrientMagnitude(from, to, p);
    if (!(orient + slack >= 0.0)) return false;
  }
  return true;
}
