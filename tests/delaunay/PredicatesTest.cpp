#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "delaunay/Predicates.h"

namespace {

const Vec3d kO(0, 0, 0), kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

TEST(Predicates, WorkedValues) {
  EXPECT_EQ(Orient3D(kO, kX, kY, kZ), -1.0);
  EXPECT_EQ(Orient3D(kO, kY, kX, kZ), 1.0);
  EXPECT_DOUBLE_EQ(InSphere(kO, kY, kX, kZ, Vec3d(0.25, 0.25, 0.25)), 0.5625);
  EXPECT_DOUBLE_EQ(InSphere(kO, kX, kY, kZ, Vec3d(5, 5, 5)), 60.0);
  EXPECT_EQ(InSphere(kO, kX, kY, kZ, Vec3d(1, 1, 1)), 0.0);
}

TEST(Predicates, OrientationEqualsTripleProduct) {
  const Vec3d a(0.3, -1.2, 2.0), b(4.0, 0.5, -1.0), c(-2.0, 3.0, 0.7), d(1.1, 1.9, 5.5);
  EXPECT_NEAR(Orient3D(a, b, c, d), Dot(Cross(c - a, b - a), d - a), 1e-12);
  const double m[4][4] = {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 5, 0}, {0, 0, 0, 7}};
  EXPECT_EQ(Det4(m), 210.0);
  const double swapped[4][4] = {{0, 3, 0, 0}, {2, 0, 0, 0}, {0, 0, 5, 0}, {0, 0, 0, 7}};
  EXPECT_EQ(Det4(swapped), -210.0);
  const double five[5][5] = {{1, 2, 0, 0, 0}, {3, 4, 0, 0, 0}, {0, 0, 2, 0, 0}, {0, 0, 0, 0, 1}, {0, 0, 0, 1, 0}};
  EXPECT_EQ(Det5(five), 4.0);  // (1*4 - 2*3) * 2 * (-1)
}

// The predicates expand their determinants inline; their raw values must be the
// very bits the general Det4 and Det5 give for the same rows, at every scale.
TEST(Predicates, InlineExpansionsMatchTheGeneralDeterminants) {
  const auto sameBits = [](double x, double y) { return std::memcmp(&x, &y, sizeof(double)) == 0; };
  const auto expected = [](double det, double tolerance) { return std::fabs(det) <= tolerance ? 0.0 : det; };
  std::mt19937 rng(7);
  for (const double scale : {0.01, 1.0, 100.0, 1e5}) {
    std::uniform_real_distribution<double> u(-scale, scale);
    for (int trial = 0; trial < 2000; ++trial) {
      Vec3d p[5];
      for (Vec3d& v : p) v = Vec3d(u(rng), u(rng), u(rng));
      if (trial % 4 == 0) p[4] = p[0] + (p[1] - p[0]) * 0.5;  // near-degenerate rows
      double m4[4][4], m5[5][5];
      for (int r = 0; r < 5; ++r) {
        const double row[5] = {p[r].x, p[r].y, p[r].z, p[r].x * p[r].x + p[r].y * p[r].y + p[r].z * p[r].z, 1.0};
        for (int c = 0; c < 5; ++c) m5[r][c] = row[c];
        if (r < 4) {
          for (int c = 0; c < 3; ++c) m4[r][c] = row[c];
          m4[r][3] = 1.0;
        }
      }
      const double orient = Orient3D(p[0], p[1], p[2], p[3]);
      const double sphere = InSphere(p[0], p[1], p[2], p[3], p[4]);
      ASSERT_TRUE(sameBits(orient, expected(Det4(m4), kOrientTolerance))) << "scale " << scale << " trial " << trial;
      ASSERT_TRUE(sameBits(sphere, expected(Det5(m5), kInSphereTolerance))) << "scale " << scale << " trial " << trial;
    }
  }
}

TEST(Predicates, ToleranceEdges) {
  struct Case {
    const char* name;
    double value;     // the raw determinant
    double expected;  // what the predicate returns
  };
  // Orient3D of (0,0,0), (1,0,0), (0,1,0), (0,0,h) is -h.
  const Case orient[] = {
      {"below tolerance", 0.0009, 0.0}, {"above tolerance", 0.0011, -0.0011}, {"at tolerance", 0.001, 0.0}};
  for (const Case& c : orient) {
    EXPECT_EQ(Orient3D(kO, kX, kY, Vec3d(0, 0, c.value)), c.expected) << c.name;
  }
  // The unit corner tetrahedron scaled by 0.1 is just not flat, by 0.09 it is.
  EXPECT_LT(Orient3D(kO, kX * 0.1, kY * 0.1, kZ * 0.1), -0.001);
  EXPECT_TRUE(IsCoplanar(kO, kX * 0.09, kY * 0.09, kZ * 0.09));
  EXPECT_FALSE(IsCoplanar(kO, kX * 0.1, kY * 0.1, kZ * 0.1));

  // For the sphere through kO, kX, kY, kZ (orientation -1), InSphere of e is
  // |e|^2 - ex - ey - ez; at e = (1, 1, 1 + eps) that is eps + eps^2.
  const Case sphere[] = {{"inside tolerance", 0.00009, 0.0}, {"just outside tolerance", 0.00011, 0.00011 + 0.00011 * 0.00011}};
  for (const Case& c : sphere) {
    EXPECT_NEAR(InSphere(kO, kX, kY, kZ, Vec3d(1, 1, 1 + c.value)), c.expected, 1e-12) << c.name;
  }
  EXPECT_EQ(InSphere(kO, kX, kY, kZ, Vec3d(1, 1, 1 + 0.00009)), 0.0);
}

TEST(Predicates, FacePlaneDistanceFollowsFaceConvention) {
  // Face (kO, kX, kY) has normal (kY - kO) x (kX - kO) = -z.
  EXPECT_DOUBLE_EQ(FacePlaneDistance(kO, kX, kY, Vec3d(0.2, 0.2, -3)), 3.0);
  EXPECT_DOUBLE_EQ(FacePlaneDistance(kO, kX, kY, Vec3d(5, 5, 2)), -2.0);
}

TEST(Predicates, SegmentHitsTriangle) {
  const Vec3d k0(0, 0, 0), k1(1, 0, 0), k2(0, 1, 0);
  struct Case {
    const char* name;
    Vec3d from, to;
    bool hit;
  };
  const Case cases[] = {
      {"through interior", {0.2, 0.2, 1}, {0.2, 0.2, -1}, true},
      {"through corner", {0, 0, 1}, {0, 0, -1}, true},
      {"through edge on an axis", {0.5, 0, 1}, {0.5, 0, -1}, true},
      {"through hypotenuse", {0.5, 0.5, 1}, {0.5, 0.5, -1}, true},
      {"beside the triangle", {0.6, 0.6, 1}, {0.6, 0.6, -1}, false},
      {"ends 0.00005 short of the plane", {0.2, 0.2, 1}, {0.2, 0.2, 0.00005}, true},
      {"ends 0.0002 short of the plane", {0.2, 0.2, 1}, {0.2, 0.2, 0.0002}, false},
      {"starts 0.00005 beyond the plane", {0.2, 0.2, -0.00005}, {0.2, 0.2, -1}, true},
      {"starts 0.0002 beyond the plane", {0.2, 0.2, -0.0002}, {0.2, 0.2, -1}, false},
      {"lies in the plane", {-1, 0.2, 0}, {2, 0.2, 0}, false},
      {"zero length on the triangle", {0.2, 0.2, 0}, {0.2, 0.2, 0}, false},
      {"reversed direction", {0.2, 0.2, -1}, {0.2, 0.2, 1}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(SegmentHitsTriangle(c.from, c.to, k0, k1, k2), c.hit) << c.name;
}

TEST(Predicates, SegmentsCrossInPlane) {
  struct Case {
    const char* name;
    Vec3d a, b, c, d;
    bool cross;
  };
  const Case cases[] = {
      {"diagonals of a square", {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, true},
      {"reflex quadrilateral", {-1, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, -1, 0}, false},
      {"touching at an end", {-1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, -1, 0}, false},
      {"collinear overlap", {-1, 0, 0}, {1, 0, 0}, {0, 0, 0}, {2, 0, 0}, false},
      {"both on one side", {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 2, 0}, false},
      {"slightly out of plane", {-1, 0, 0}, {1, 0, 0}, {0, 1, 0.0001}, {0, -1, -0.0001}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(SegmentsCrossInPlane(c.a, c.b, c.c, c.d), c.cross) << c.name;
}

}  // namespace

namespace {

// Nearly flat quadruples far from the origin, where Orient3D's rounding is of
// the order of its tolerance: whenever OrientationDecidesReorderings accepts a
// value, all 24 reorderings must give non-zero values of the predicted sign.
// The same inputs must also hold reorderings that disagree with a value just
// outside the tolerance (otherwise they would not show why the bound is there).
TEST(Predicates, DecidedOrientationFixesEveryReordering) {
  std::mt19937 rng(31);
  int decided = 0, disagreeingUndecided = 0;
  for (const double offset : {0.0, 1e4, 1e5, 1e6, 1e7}) {
    std::uniform_real_distribution<double> u(offset, offset + 2.0);
    std::uniform_real_distribution<double> lift(-3e-3, 3e-3);
    const double largest = offset + 2.0;
    const double bound = Orient3DRoundingBound(largest);
    for (int trial = 0; trial < 4000; ++trial) {
      Vec3d p[4];
      for (int k = 0; k < 3; ++k) p[k] = Vec3d(u(rng), u(rng), u(rng));
      // The fourth corner near the plane of the first three, at a height that
      // puts the determinant within a few tolerances of zero.
      const Vec3d n = Cross(p[2] - p[0], p[1] - p[0]);
      const double area = Length(n);
      if (!(area > 0.1)) continue;
      const Vec3d inPlane = p[0] + (p[1] - p[0]) * 0.3 + (p[2] - p[0]) * 0.4;
      p[3] = inPlane + n / area * (lift(rng) / area);
      const double det = Orient3D(p[0], p[1], p[2], p[3]);
      const bool decides = OrientationDecidesReorderings(det, bound);
      decided += decides ? 1 : 0;
      int order[4] = {0, 1, 2, 3};
      bool disagrees = false;
      do {  // all 24 orders; the sign of each is the parity of its inversions
        int inversions = 0;
        for (int i = 0; i < 4; ++i) {
          for (int j = i + 1; j < 4; ++j) inversions += order[i] > order[j] ? 1 : 0;
        }
        const int parity = (inversions & 1) ? -1 : 1;
        const double value = Orient3D(p[order[0]], p[order[1]], p[order[2]], p[order[3]]);
        const bool agrees = det != 0.0 && value != 0.0 && (value > 0.0) == (parity * det > 0.0);
        if (decides) {
          ASSERT_TRUE(agrees) << "offset " << offset << " trial " << trial;
        }
        disagrees = disagrees || !agrees;
      } while (std::next_permutation(order, order + 4));
      if (!decides && det != 0.0 && disagrees) ++disagreeingUndecided;
    }
  }
  EXPECT_GT(decided, 1000);
  EXPECT_GT(disagreeingUndecided, 0);
}

}  // namespace
