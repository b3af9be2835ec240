/*
 * Checks the vector arithmetic and the boxes built on it. Many comparisons are exact on purpose,
 * so a change of precision or of the order of rounding shows up as a failure.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "core/Bounds.h"
#include "core/Vec.h"

namespace {

TEST(Vec, NormalizeThresholds) {
  Vec3d zero;
  // Normalize returns the length from before the division; a zero vector gives 0 and stays as it
  // is.
  EXPECT_EQ(zero.Normalize(), 0.0);
  EXPECT_EQ(zero, Vec3d());

  Vec3d d(3, 0, 4);
  EXPECT_DOUBLE_EQ(d.Normalize(), 5.0);
  EXPECT_DOUBLE_EQ(d.x, 0.6);

  Vec3f tiny(0.000006f, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(tiny.Normalize(), 0.000006f);
  EXPECT_EQ(tiny.x, 0.000006f);  // shorter than 1e-5: unchanged
  Vec3f small(0.00002f, 0.0f, 0.0f);
  small.Normalize();
  EXPECT_FLOAT_EQ(small.x, 1.0f);

  // The free function has no such guard: dividing 0 by 0 gives NaN.
  EXPECT_TRUE(std::isnan(Normalized(Vec3d()).x));
}

TEST(Vec, ArithmeticAndPrecision) {
  EXPECT_EQ(Cross(Vec3d(1, 0, 0), Vec3d(0, 1, 0)), Vec3d(0, 0, 1));
  EXPECT_EQ(Cross(Vec3d(1, 2, 3), Vec3d(4, 5, 6)), Vec3d(-3, 6, -3));
  EXPECT_DOUBLE_EQ(Length(Vec3d(1, 2, 2)), 3.0);
  EXPECT_EQ(Vec3d(7, 8, 9)[2], 9.0);
  // Single precision throughout: the result is the float square root of the float sum.
  const Vec3f a(0.1f, 0.2f, 0.3f), b(1.0f, 1.0f, 1.0f);
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  EXPECT_EQ(Distance(a, b), std::sqrt(dx * dx + dy * dy + dz * dz));
  EXPECT_EQ(a + b, Vec3f(1.1f, 1.2f, 1.3f));
  EXPECT_EQ(b * 2.0f, Vec3f(2, 2, 2));
}

TEST(Bounds, ClearAddOverlap) {
  Bounds3f box;
  // An empty box is inside out, so the first point added becomes both min and max.
  EXPECT_EQ(box.min.x, FLT_MAX);
  EXPECT_EQ(box.max.z, -FLT_MAX);
  box.Add(Vec3f(1, 2, 3));
  EXPECT_EQ(box.min, Vec3f(1, 2, 3));
  EXPECT_EQ(box.max, Vec3f(1, 2, 3));
  box.Add(Vec3d(0.1, 5, -1));
  EXPECT_EQ(box.min.x, 0.1f);  // rounded to float
  EXPECT_EQ(box.max.y, 5.0f);
  EXPECT_EQ(box.min.z, -1.0f);

  Bounds3f touching;
  touching.Add(Vec3f(1, 5, 3));
  touching.Add(Vec3f(2, 6, 4));
  // The boxes share only the corner (1, 5, 3), and touching counts as overlap.
  EXPECT_TRUE(box.Overlaps(touching));
  Bounds3f apart;
  // Starts at x 1.5, beyond the box's max of 1.
  apart.Add(Vec3f(1.5f, 5.5f, 3.5f));
  apart.Add(Vec3f(2, 6, 4));
  EXPECT_FALSE(box.Overlaps(apart));

  box.Clear();
  EXPECT_EQ(box.min.y, FLT_MAX);

  Bounds2f flat;
  flat.Add(Vec2f(2, -1));
  flat.Add(Vec2f(-3, 4));
  EXPECT_EQ(flat.min, Vec2f(-3, -1));
  EXPECT_EQ(flat.max, Vec2f(2, 4));
}

}  // namespace
