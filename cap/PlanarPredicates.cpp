#include "cap/PlanarPredicates.h"

#include <cfloat>
#include <cmath>

double Orient2DAt(const Vec2f& a, const Vec2f& b, double cx, double cy) {
  const double acx = static_cast<double>(a.x) - cx, acy = static_cast<double>(a.y) - cy;
  const double bcx = static_cast<double>(b.x) - cx, bcy = static_cast<double>(b.y) - cy;
  return acx * bcy - acy * bcx;
}

float Orient2D(const Vec2f& a, const Vec2f& b, const Vec2f& c) {
  return static_cast<float>(Orient2DAt(a, b, c.x, c.y));
}

namespace {

struct InCircleTerms {
  double det;        // the determinant for a, b, c in the given order
  double permanent;  // the same sum with every product taken in absolute value
};

InCircleTerms InCircleDeterminant(const Vec2f& a, const Vec2f& b, const Vec2f& c, const Vec2f& d) {
  // Subtracting row d from the other three leaves the 3x3 determinant of the
  // translated, lifted points: the same value, with far less cancellation.
  const double adx = static_cast<double>(a.x) - d.x, ady = static_cast<double>(a.y) - d.y;
  const double bdx = static_cast<double>(b.x) - d.x, bdy = static_cast<double>(b.y) - d.y;
  const double cdx = static_cast<double>(c.x) - d.x, cdy = static_cast<double>(c.y) - d.y;
  const double aLift = adx * adx + ady * ady;
  const double bLift = bdx * bdx + bdy * bdy;
  const double cLift = cdx * cdx + cdy * cdy;
  const double det = aLift * (bdx * cdy - cdx * bdy) + bLift * (cdx * ady - adx * cdy) + cLift * (adx * bdy - bdx * ady);
  const double permanent = aLift * (std::fabs(bdx * cdy) + std::fabs(cdx * bdy)) +
                           bLift * (std::fabs(cdx * ady) + std::fabs(adx * cdy)) +
                           cLift * (std::fabs(adx * bdy) + std::fabs(bdx * ady));
  return {det, permanent};
}

// Relative bound on the rounding error of the determinant above (differences,
// products and sums in double), as derived for the classic floating-point
// in-circle filter.
constexpr double kEpsilon = 0x1p-53;
constexpr double kInCircleErrorBound = (10.0 + 96.0 * kEpsilon) * kEpsilon;

}  // namespace

float InCircle(const Vec2f& a, const Vec2f& b, const Vec2f& c, const Vec2f& d) {
  const float value = static_cast<float>(InCircleDeterminant(a, b, c, d).det);
  return Orient2D(a, b, c) > 0.0f ? value : -value;
}

bool InCircleCertainlyAbove(const Vec2f& a, const Vec2f& b, const Vec2f& c, const Vec2f& d, float threshold) {
  const InCircleTerms terms = InCircleDeterminant(a, b, c, d);
  const double det = Orient2D(a, b, c) > 0.0f ? terms.det : -terms.det;
  return static_cast<float>(det) > threshold && det > kInCircleErrorBound * terms.permanent;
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

// Within `radius` of a counter-clockwise triangle, p is at most `radius` to the
// right of each side's line: exact Orient2D of side and p at least -radius times
// the side's length. Rounding is allowed for generously.
bool MayLieWithin(const Vec2f& a, const Vec2f& b, const Vec2f& c, const Vec2f& p, double radius) {
  const Vec2f* corners[3] = {&a, &b, &c};
  for (int k = 0; k < 3; ++k) {
    const Vec2f& from = *corners[k];
    const Vec2f& to = *corners[(k + 1) % 3];
    const double orient = Orient2DAt(from, to, p.x, p.y);
    const double slack = radius * Distance(from, to) * (1.0 + 0x1p-20) + 2.0 * kOrientErrorBound * OrientMagnitude(from, to, p);
    if (!(orient + slack >= 0.0)) return false;
  }
  return true;
}
