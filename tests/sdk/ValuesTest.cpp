/*
 * Pins down the arithmetic and conventions of the Maya-style value types with inputs small enough
 * to work out by hand. Each test builds its own values and shares no state with the others, so
 * they can run in any order. Results that pass through a rotation are compared within a tolerance,
 * since sine and cosine bring rounding.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "maya/MBoundingBox.h"
#include "maya/MIntArray.h"
#include "maya/MMatrix.h"
#include "maya/MPlane.h"
#include "maya/MPoint.h"
#include "maya/MPointArray.h"
#include "maya/MStatus.h"
#include "maya/MTypes.h"
#include "maya/MVector.h"

namespace {

TEST(HostValues, PointAndVectorArithmetic) {
  const MPoint a(1, 2, 3), b(4, 6, 3);
  // Subtracting points gives the vector between them: (4-1, 6-2, 3-3) = (3, 4, 0), whose length is
  // the distance 5 checked below.
  const MVector d = b - a;
  EXPECT_EQ(d, MVector(3, 4, 0));
  EXPECT_DOUBLE_EQ(a.distanceTo(b), 5.0);
  EXPECT_EQ(a + d * 0.5, MPoint(2.5, 4, 3));
  EXPECT_EQ(MVector(1, 0, 0) ^ MVector(0, 1, 0), MVector(0, 0, 1));
  // Between vectors, * is the dot product, 4 + 10 + 18 = 32, while ^ above is the cross product.
  EXPECT_DOUBLE_EQ(MVector(1, 2, 3) * MVector(4, 5, 6), 32.0);
  EXPECT_EQ(MVector(a), MVector(1, 2, 3));

  MVector v(0, 3, 4);
  v.normalize();
  EXPECT_DOUBLE_EQ(v.length(), 1.0);
  // A zero vector has no direction, so normalizing must leave it zero instead of dividing by its
  // length.
  MVector zero;
  zero.normalize();
  EXPECT_EQ(zero, MVector());
}

TEST(HostValues, PlaneSignedDistance) {
  struct Case {
    MVector normal;
    double d;
    MPoint p;
    double expected;
  };
  const Case cases[] = {
      {{0, 0, 1}, -2, {5, 5, 3}, 1.0},    // above along the normal
      {{0, 0, 1}, -2, {5, 5, 0}, -2.0},   // below
      {{1, 0, 0}, 0.5, {-0.5, 9, 9}, 0},  // on the plane
      {{0, 0, 0}, 0.1, {7, 7, 7}, 0.1},   // zero normal: offset only
  };
  for (const Case& c : cases) {
    MPlane plane;
    plane.setPlane(c.normal.x, c.normal.y, c.normal.z, c.d);
    EXPECT_EQ(plane.normal(), c.normal);
    // The signed distance is normal · p + d, so the first case gives 3 - 2 = 1 and its plane lies
    // at z = 2.
    EXPECT_DOUBLE_EQ(plane.directedDistance(c.p), c.expected);
    EXPECT_DOUBLE_EQ(plane.distance(c.p), std::fabs(c.expected));
  }
}

TEST(HostValues, BoundingBoxExpandAndCenter) {
  MBoundingBox box;
  EXPECT_TRUE(box.isEmpty());
  box.expand(MPoint(1, -2, 3));
  EXPECT_EQ(box.min(), MPoint(1, -2, 3));
  EXPECT_EQ(box.max(), MPoint(1, -2, 3));
  box.expand(MPoint(-1, 4, 5));
  EXPECT_EQ(box.min(), MPoint(-1, -2, 3));
  EXPECT_EQ(box.max(), MPoint(1, 4, 5));
  EXPECT_EQ(box.center(), MPoint(0, 1, 4));
  // Clearing must forget the old corners; otherwise the minimum would stay at (-1, -2, 3) after
  // the next expand.
  box.clear();
  box.expand(MPoint(9, 9, 9));
  EXPECT_EQ(box.min(), MPoint(9, 9, 9));
}

TEST(HostValues, MatrixTransformAndInverse) {
  // Points multiply from the left as rows, so the factors apply left to right: scale, rotate, then
  // translate.
  const MMatrix m = MMatrix::scaling(2, 2, 2) * MMatrix::rotationZ(0.5) * MMatrix::translation(5, 0, 0);
  const MPoint p(1, 2, 3);
  const MPoint q = p * m;
  EXPECT_TRUE((q * m.inverse()).isEquivalent(p, 1e-12));
  EXPECT_TRUE((m * m.inverse()).isEquivalent(MMatrix(), 1e-12));
  EXPECT_EQ(MPoint(0, 0, 0) * MMatrix::translation(5, 0, 0), MPoint(5, 0, 0));
  EXPECT_TRUE(MMatrix::translation(5, 0, 0).inverse().isEquivalent(MMatrix::translation(-5, 0, 0)));
  EXPECT_DOUBLE_EQ(MMatrix::scaling(2, 3, 4).det4x4(), 24.0);
}

TEST(HostValues, ArraysAndStatus) {
  MIntArray ints(4, 7);
  EXPECT_EQ(ints.length(), 4u);
  EXPECT_EQ(ints[3], 7);
  // Shrinking to 2 drops the tail, so the append lands at index 2 and the length becomes 3.
  ints.setLength(2);
  ints.append(1);
  EXPECT_EQ(ints.length(), 3u);
  MPointArray points;
  points.append(1, 2, 3);
  EXPECT_EQ(points[0].w, 1.0);

  EXPECT_EQ(MSpace::kWorld, 4);
  const int codes[] = {MStatus::kSuccess, MStatus::kFailure, MStatus::kInvalidParameter, MStatus::kUnknownParameter};
  EXPECT_EQ(codes[0], 0);
  EXPECT_EQ(codes[1], 1);
  EXPECT_EQ(codes[2], 3);
  EXPECT_EQ(codes[3], 5);
  // Success converts to true although its code is 0, so the status and its integer code read
  // oppositely in a condition.
  EXPECT_TRUE(static_cast<bool>(MStatus()));
  EXPECT_FALSE(static_cast<bool>(MStatus(MStatus::kFailure)));

  testing::internal::CaptureStderr();
  MStatus(MStatus::kFailure).perror("registerNode");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "registerNode: Failure\n");
}

}  // namespace
