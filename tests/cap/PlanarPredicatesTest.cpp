#include <gtest/gtest.h>

#include <cfloat>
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

}  // namespace
