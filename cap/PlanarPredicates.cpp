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
