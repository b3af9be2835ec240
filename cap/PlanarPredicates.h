// Planar predicates of the cap triangulation and the tolerances their callers use.
//
// Every predicate is evaluated in double precision from the float coordinates and
// its result is rounded to float before anything compares it, so that the cap is
// reproducible bit for bit and decisions do not depend on how wide the
// intermediates happen to be. No other file of the cap compares a determinant
// with zero or with a tolerance by hand.
#pragma once

#include <cstdint>

#include "core/Vec.h"

// An edge is flipped only when the opposite point lies inside the circle by more
// than this absolute determinant value. It is not scaled with the cap: caps a few
// tenths of a unit across therefore keep some non-Delaunay edges.
inline constexpr float kFlipInCircleThreshold = 0.01f;

// Tolerances of `PointOnSegment`: the distance allowed, relative to the segment
// length, and the margin of the foot parameter kept clear of either end.
struct OnSegmentTolerance {
  float relTol;
  float tMargin;
};
// A point inserted this close to a side splits the two triangles of that side.
inline constexpr OnSegmentTolerance kSplitOnSideTolerance{0.0001f, 0.00001f};
// A neighbour of a constraint's start lying on the constraint continues it.
inline constexpr OnSegmentTolerance kConstraintStartTolerance{0.001f, 0.0f};
// A vertex met while walking along a constraint that lies on it ends this piece.
inline constexpr OnSegmentTolerance kConstraintWalkTolerance{0.001f, 0.0001f};
// An apex this close to the base of a pseudo-polygon gets no (flat) triangle.
inline constexpr OnSegmentTolerance kApexOnBaseTolerance{0.001f, 0.0001f};

// Orient2D for a third point (cx, cy) given in double precision, unrounded: for
// sample points that float coordinates cannot hold, such as the centroid of a
// triangle thinner than the float spacing of its coordinates. Inline, as the
// most frequent predicate (the build never contracts it into fused operations).
inline double Orient2DAt(const Vec2f& a, const Vec2f& b, double cx, double cy) {
  const double acx = static_cast<double>(a.x) - cx, acy = static_cast<double>(a.y) - cy;
  const double bcx = static_cast<double>(b.x) - cx, bcy = static_cast<double>(b.y) - cy;
  return acx * bcy - acy * bcx;
}

// Twice the signed area of a, b, c: positive when they turn counter-clockwise.
// (a.x - c.x)(b.y - c.y) - (a.y - c.y)(b.x - c.x).
inline float Orient2D(const Vec2f& a, const Vec2f& b, const Vec2f& c) {
  return static_cast<float>(Orient2DAt(a, b, c.x, c.y));
}

// The 4x4 determinant with rows (x, y, x^2 + y^2, 1) of a, b, c, d, negated unless
// Orient2D(a, b, c) > 0: positive exactly when d lies strictly inside the circle
// through a, b, c, whichever way they turn. No tolerance.
float InCircle(const Vec2f& a, const Vec2f& b, const Vec2f& c, const Vec2f& d);

// True when InCircle(a, b, c, d) exceeds `threshold` and its rounding error
// cannot have made it positive. Far-away points (the super-triangle's corners,
// caps thousands of units across) make the determinant's error exceed any fixed
// threshold; flipping on such noise could undo a flip and cycle forever.
bool InCircleCertainlyAbove(const Vec2f& a, const Vec2f& b, const Vec2f& c, const Vec2f& d, float threshold);
// The same for a caller testing one triangle against several points, given
// counterClockwise = Orient2D(a, b, c) > 0.
bool InCircleCertainlyAbove(const Vec2f& a, const Vec2f& b, const Vec2f& c, const Vec2f& d, float threshold,
                            bool counterClockwise);

// True when segment p1p2 properly crosses segment p3p4. Segments that only touch,
// share an end point or overlap collinearly do not cross.
bool SegmentsCross(const Vec2f& p1, const Vec2f& p2, const Vec2f& p3, const Vec2f& p4);

struct PointOnSegmentResult {
  bool onSegment = false;
  // Distance of p from its foot on the segment; FLT_MAX when the foot falls
  // outside the margin or the segment has no length.
  float distance = 0.0f;
};

// Whether p lies on segment ab: its foot parameter t (0 at a, 1 at b) lies in
// [tMargin, 1 - tMargin] and its distance from the foot is at most |b - a| * relTol.
// A p that coincides with a has t = 0 and distance 0; a segment of zero length
// holds no point.
PointOnSegmentResult PointOnSegment(const Vec2f& a, const Vec2f& b, const Vec2f& p, OnSegmentTolerance tolerance);

// False only when PointOnSegment(a, b, p, tolerance) is certainly not on the
// segment: p's distance from the line through a and b, taken from one cross
// product without square root or division, exceeds the tolerance with room for
// every rounding of PointOnSegment. Rules out most points at a fraction of the
// cost; true for non-finite input.
bool MayLieOnSegment(const Vec2f& a, const Vec2f& b, const Vec2f& p, OnSegmentTolerance tolerance);

// PointOnSegment(a, b, p, tolerance).onSegment, the cheap test first.
inline bool IsOnSegment(const Vec2f& a, const Vec2f& b, const Vec2f& p, OnSegmentTolerance tolerance) {
  return MayLieOnSegment(a, b, p, tolerance) && PointOnSegment(a, b, p, tolerance).onSegment;
}

// Point location. The scan's rule and the bounds that let a search confined to
// the neighbourhood of p give the scan's answer.

// Whether a b c holds p by the scan's rule: the triangle is not flat and each
// barycentric ratio, rounded to float, is at least 0.
bool TriangleHoldsPoint(const Vec2f& a, const Vec2f& b, const Vec2f& c, const Vec2f& p);
// The same rule on the orientations a caller has at hand: area = Orient2D(a, b,
// c) and beyond[k] = Orient2D(p, corner k, corner k + 1), corners a, b, c.
inline bool TriangleHoldsPoint(float area, const float (&beyond)[3]) {
  return area != 0.0f && beyond[1] / area >= 0.0f && beyond[2] / area >= 0.0f && beyond[0] / area >= 0.0f;
}

struct HoldingMargin {
  // Orient2D(a, b, c) is certainly positive in exact arithmetic.
  bool counterClockwise = false;
  // No point farther than this from the triangle is held by it (rounding of
  // the ratios included); +inf when no bound can be given.
  double margin = 0.0;
};

// The holding margin of a b c: about 2^-48 L^3 / area for the longest side L,
// tiny for any triangle but a sliver.
HoldingMargin TriangleHoldingMargin(const Vec2f& a, const Vec2f& b, const Vec2f& c);

struct HoldingClass {
  bool counterClockwise = false;  // as TriangleHoldingMargin's
  bool withinRadius = false;      // TriangleHoldingMargin(a, b, c).margin <= radius
};

// TriangleHoldingMargin reduced to what point location asks of it, the same
// answers; most triangles are settled by a bound without a root or a division.
HoldingClass ClassifyHoldingMargin(const Vec2f& a, const Vec2f& b, const Vec2f& c, double radius);

// False only when p is certainly farther than `radius` from the certainly
// counter-clockwise triangle a b c.
bool MayLieWithin(const Vec2f& a, const Vec2f& b, const Vec2f& c, const Vec2f& p, double radius);
