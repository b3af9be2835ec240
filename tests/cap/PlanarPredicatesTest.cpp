#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <string>

#include "cap/PlanarPredicates.h"

namespace {

TEST(Orient2D, SignFollowsTurnDirection) {
  EXPECT_GT(Orient2D({0, 0}, {1, 0}, {0, 1}), 0.0f);
  EXPECT_LT(Orient2D({0, 0}, {0, 1}, {1, 0}), 0.0f);
  EXPECT_EQ(Orient2D({0, 0}, {1, 1}, {3, 3}), 0.0f);
  EXPECT_FLOAT_EQ(Orient2D({0, 0}, {10, 0}, {5, 3}), 30.0f);
}

TEST(InCircle, PositiveInsideWhicheverWayTheTriangleTurns) {
  const Vec2f a(0, 0), b(4, 0), c(0, 4);
  const struct {
    const char* name;
    Vec2f d;
    bool inside;
  } cases[] = {{"centre", {2, 2}, true}, {"near a corner", {0.1f, 0.1f}, true}, {"far away", {10, 10}, false},
               {"just outside", {4.1f, 4.1f}, false}};
  for (const auto& c0 : cases) {
    SCOPED_TRACE(c0.name);
    EXPECT_EQ(InCircle(a, b, c, c0.d) > 0.0f, c0.inside);
    EXPECT_EQ(InCircle(a, c, b, c0.d) > 0.0f, c0.inside);  // clockwise order, same sign
  }
  EXPECT_EQ(InCircle(a, b, c, {4, 4}), 0.0f);  // on the circle
}

TEST(SegmentsCross, OnlyProperCrossingsCount) {
  const struct {
    const char* name;
    Vec2f p1, p2, p3, p4;
    bool cross;
  } cases[] = {
      {"square diagonals", {0, 0}, {1, 1}, {1, 0}, {0, 1}, true},
      {"shared end point", {0, 0}, {1, 1}, {1, 1}, {2, 0}, false},
      {"end touching the middle", {0, 0}, {2, 0}, {1, 0}, {1, 1}, false},
      {"collinear overlap", {0, 0}, {2, 0}, {1, 0}, {3, 0}, false},
      {"apart", {0, 0}, {1, 0}, {0, 1}, {1, 2}, false},
      {"one stops short", {0, 0}, {1, 1}, {3, 0}, {2, 1}, false},
      // Orientation values near 1e-40 would underflow to zero as a float product.
      {"tiny crossing", {0, 0}, {1e-20f, 1e-20f}, {1e-20f, 0}, {0, 1e-20f}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SegmentsCross(c.p1, c.p2, c.p3, c.p4), c.cross);
    EXPECT_EQ(SegmentsCross(c.p3, c.p4, c.p1, c.p2), c.cross);
  }
}

TEST(PointOnSegment, FootWithinMarginAndDistanceWithinRelativeTolerance) {
  const Vec2f a(0, 0), b(10, 0);
  const struct {
    const char* name;
    Vec2f p;
    OnSegmentTolerance tolerance;
    bool on;
    float distance;  // checked when on
  } cases[] = {
      {"midpoint", {5, 0}, kSplitOnSideTolerance, true, 0.0f},
      {"end b inside the margin", {10, 0}, kSplitOnSideTolerance, false, 0.0f},
      {"end a without margin", {0, 0}, kConstraintStartTolerance, true, 0.0f},
      {"within 0.001 of the length", {3, 0.009f}, kConstraintStartTolerance, true, 0.009f},
      {"beyond 0.001 of the length", {3, 0.011f}, kConstraintStartTolerance, false, 0.0f},
      {"beyond 0.0001 of the length", {3, 0.0011f}, kSplitOnSideTolerance, false, 0.0f},
      {"foot before a", {-0.5f, 0}, kConstraintStartTolerance, false, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PointOnSegmentResult result = PointOnSegment(a, b, c.p, c.tolerance);
    EXPECT_EQ(result.onSegment, c.on);
    if (c.on) {
      EXPECT_NEAR(result.distance, c.distance, 1e-6f);
    }
  }
  EXPECT_FALSE(PointOnSegment(a, a, a, kConstraintStartTolerance).onSegment);
}

// The cheap filter in front of PointOnSegment may only rule out points that
// PointOnSegment puts off the segment. Points are placed at the tolerance's
// distance from the segment, a few float steps either way, at every scale from
// subnormal to huge, far from the origin, on zero-length and axis-parallel
// segments; the filter must also rule out most points that lie clearly off.
TEST(MayLieOnSegment, NeverRulesOutAPointOnTheSegment) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const OnSegmentTolerance tolerances[] = {kSplitOnSideTolerance, kConstraintStartTolerance, kConstraintWalkTolerance,
                                           kApexOnBaseTolerance};
  const double scales[] = {1e-38, 1e-20, 1e-6, 1.0, 8.0, 3e3, 1e15, 1e30};
  int64_t onSegment = 0, offClearly = 0, ruledOutClearly = 0;
  for (int round = 0; round < 400000; ++round) {
    const double scale = scales[round % 8];
    const double offset = (round / 8) % 3 == 0 ? 0.0 : (unit(random) - 0.5) * scale * (round % 5 == 0 ? 1e4 : 4.0);
    const Vec2f a(static_cast<float>(offset + scale * unit(random)), static_cast<float>(-offset + scale * unit(random)));
    Vec2f b(static_cast<float>(offset + scale * unit(random)), static_cast<float>(-offset + scale * unit(random)));
    if (round % 97 == 0) b = a;                       // zero length
    if (round % 13 == 0) b.y = a.y;                   // axis-parallel
    if (round % 17 == 0) b = Vec2f(std::nextafter(a.x, INFINITY), a.y);  // one float step long
    const OnSegmentTolerance tolerance = tolerances[round % 4];
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    const double t = -0.02 + 1.04 * unit(random);
    // Distance in units of the tolerance: mostly at its edge, some well inside or out.
    const double reach = round % 3 == 0 ? 3.0 * unit(random) : 1.0 + (unit(random) - 0.5) * 1e-5;
    const double side = round % 2 == 0 ? 1.0 : -1.0;
    const double off = length > 0.0 ? side * reach * tolerance.relTol : 0.0;
    Vec2f p(static_cast<float>(a.x + t * dx - off * dy), static_cast<float>(a.y + t * dy + off * dx));
    if (round % 7 == 0) p = Vec2f(std::nextafter(p.x, INFINITY), std::nextafter(p.y, -INFINITY));
    if (round % 11 == 0) p = round % 22 == 0 ? a : b;
    const bool on = PointOnSegment(a, b, p, tolerance).onSegment;
    const bool may = MayLieOnSegment(a, b, p, tolerance);
    ASSERT_TRUE(may || !on) << "round " << round << ": a " << a.x << ", " << a.y << " b " << b.x << ", " << b.y
                            << " p " << p.x << ", " << p.y;
    onSegment += on ? 1 : 0;
    if (reach > 2.0 && length > 0.0 && t > 0.0 && t < 1.0 && round % 7 != 0 && round % 11 != 0) {
      ++offClearly;
      ruledOutClearly += may ? 0 : 1;
    }
  }
  EXPECT_GT(onSegment, 50000);
  EXPECT_GT(ruledOutClearly, offClearly * 9 / 10);
  // Non-finite input is left to PointOnSegment.
  EXPECT_TRUE(MayLieOnSegment({0, 0}, {INFINITY, 0}, {1, 1}, kSplitOnSideTolerance));
  EXPECT_TRUE(MayLieOnSegment({0, 0}, {1, 0}, {NAN, 1}, kSplitOnSideTolerance));
  // A point off by twice the tolerance is ruled out; at the tolerance it is not.
  EXPECT_FALSE(MayLieOnSegment({0, 0}, {10, 0}, {5, 0.02f}, kConstraintStartTolerance));
  EXPECT_TRUE(MayLieOnSegment({0, 0}, {10, 0}, {5, 0.01f}, kConstraintStartTolerance));
}

// The bound in front of the holding margin must answer as the margin does, at
// radii on either side of it: random triangles at every scale and far from the
// origin, slivers, needles, float-step triangles and clockwise ones.
TEST(ClassifyHoldingMargin, AnswersAsTheMarginDoes) {
  std::mt19937 random(23);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double scales[] = {1e-30, 1e-6, 1.0, 16.0, 5e3, 1e20};
  int64_t clearlyNarrow = 0, narrow = 0, wide = 0;
  for (int round = 0; round < 200000; ++round) {
    const double scale = scales[round % 6];
    const double offset = round % 4 == 0 ? scale * 1e3 * (unit(random) - 0.5) : 0.0;
    auto point = [&] {
      return Vec2f(static_cast<float>(offset + scale * unit(random)), static_cast<float>(offset + scale * unit(random)));
    };
    Vec2f a = point(), b = point(), c = point();
    switch (round % 5) {
      case 1:  // sliver: c within a tiny height of the side a-b
        c = Vec2f(static_cast<float>(0.5 * (a.x + b.x) + scale * 1e-7 * (unit(random) - 0.5)),
                  static_cast<float>(0.5 * (a.y + b.y) + scale * 1e-7 * (unit(random) - 0.5)));
        break;
      case 2:  // a few float steps across
        b = Vec2f(std::nextafter(a.x, INFINITY), a.y);
        c = Vec2f(a.x, std::nextafter(std::nextafter(a.y, INFINITY), INFINITY));
        break;
      case 3:  // needle
        b = Vec2f(static_cast<float>(a.x + scale), a.y);
        c = Vec2f(static_cast<float>(a.x + 0.5 * scale), static_cast<float>(a.y + scale * 1e-3));
        break;
      default:
        break;
    }
    const HoldingMargin margin = TriangleHoldingMargin(a, b, c);
    double radius = scale * std::pow(2.0, -40.0 + 40.0 * unit(random));
    if (round % 3 == 0 && std::isfinite(margin.margin)) {
      // At the margin, a float step either way, or a few times it.
      const double near[] = {margin.margin, std::nextafter(margin.margin, 0.0), std::nextafter(margin.margin, INFINITY),
                             margin.margin * 1.5, margin.margin * 4.0, margin.margin * 0.5};
      radius = near[(round / 3) % 6];
    }
    const HoldingClass result = ClassifyHoldingMargin(a, b, c, radius);
    ASSERT_EQ(result.counterClockwise, margin.counterClockwise) << "round " << round;
    ASSERT_EQ(result.withinRadius, margin.margin <= radius) << "round " << round << " radius " << radius;
    narrow += result.withinRadius ? 1 : 0;
    wide += result.counterClockwise && !result.withinRadius ? 1 : 0;
    clearlyNarrow += result.withinRadius && margin.margin * 2.0 < radius ? 1 : 0;
  }
  EXPECT_GT(narrow, 10000);
  EXPECT_GT(wide, 10000);
  EXPECT_GT(clearlyNarrow, 10000);
}

// The holding rule on orientations computed by the caller is the rule on the
// points: inside, outside, on sides and corners, on flat and clockwise triangles.
TEST(TriangleHoldsPoint, SameRuleOnOrientationsAtHand) {
  std::mt19937 random(31);
  std::uniform_int_distribution<int> grid(0, 4);
  int64_t held = 0;
  for (int round = 0; round < 20000; ++round) {
    // Corners and points on a small grid hit sides, corners and flat triangles.
    auto point = [&] { return Vec2f(0.5f * static_cast<float>(grid(random)), 0.5f * static_cast<float>(grid(random))); };
    const Vec2f a = point(), b = point(), c = point(), p = point();
    const float beyond[3] = {Orient2D(p, a, b), Orient2D(p, b, c), Orient2D(p, c, a)};
    const bool holds = TriangleHoldsPoint(a, b, c, p);
    ASSERT_EQ(TriangleHoldsPoint(Orient2D(a, b, c), beyond), holds) << "round " << round;
    held += holds ? 1 : 0;
  }
  EXPECT_GT(held, 1000);
  EXPECT_LT(held, 19000);
}

}  // namespace
