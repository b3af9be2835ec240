// Convex hulls checked with exact orientation: closed, outward, convex, every
// point of the input on or inside, made of input points; and the empty hull
// for point sets without volume.
#include <gtest/gtest.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "PostMeshes.h"
#include "post/ConvexHull.h"
#include "post/MassProperties.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using post::OwnedMesh;

Kernel::Point_3 ToPoint(const Vec3d& p) { return {p.x, p.y, p.z}; }

// Every point is on the inner side of every face, or on its plane.
int CountOutside(const OwnedMesh& hull, const std::vector<Vec3d>& points) {
  int outside = 0;
  for (const auto& t : hull.triangles) {
    const auto a = ToPoint(hull.points[static_cast<size_t>(t[0])]), b = ToPoint(hull.points[static_cast<size_t>(t[1])]),
               c = ToPoint(hull.points[static_cast<size_t>(t[2])]);
    // Counter-clockwise from outside: the face normal (b - a) x (c - a) points to the
    // positive side, which is outside.
    for (const Vec3d& p : points) outside += CGAL::orientation(a, b, c, ToPoint(p)) == CGAL::POSITIVE ? 1 : 0;
  }
  return outside;
}

// A U: two arms on a base, not convex; its hull is its box.
OwnedMesh MakeU() {
  using post_test::Concatenate;
  using post_test::MakeBox;
  return Concatenate(Concatenate(MakeBox({0, 0, 0}, {3, 1, 1}), MakeBox({0, 1, 0}, {1, 3, 1})),
                     MakeBox({2, 1, 0}, {3, 3, 1}));
}

OwnedMesh RandomBall(int count, uint32_t seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> normal;
  OwnedMesh cloud;
  for (int i = 0; i < count; ++i) {
    Vec3d p(normal(random), normal(random), normal(random));
    cloud.points.push_back(p * (std::cbrt(std::uniform_real_distribution<double>()(random)) / Length(p)));
  }
  return cloud;
}

struct HullCase {
  const char* name;
  OwnedMesh input;
  double volume;  // the hull's, when known; negative otherwise
  int corners;    // the hull's points, when known; -1 otherwise
};

TEST(ConvexHullTest, HullIsClosedConvexAndHoldsEveryPoint) {
  double r[3][3];
  post_test::AxisRotation({0.48, 0.6, 0.64}, 0.9, r);
  const HullCase cases[] = {
      {"box, fine grid", post_test::MakeBox({-1, -2, -3}, {1, 2, 3}, 4), 48.0, 8},
      {"U shape", MakeU(), 9.0, 8},
      // Rounded coordinates: points that were on a face may now stick out by an ulp.
      {"rotated U far away", post_test::Transform(MakeU(), r, {2e4, -1e4, 3e4}), 9.0, -1},
      {"random ball", RandomBall(2000, 7), -1.0, -1},
  };
  for (const HullCase& c : cases) {
    SCOPED_TRACE(c.name);
    const OwnedMesh hull = post::ComputeConvexHull(c.input.points);
    ASSERT_FALSE(hull.triangles.empty());
    EXPECT_TRUE(post_test::IsClosed(hull.View()));
    // Only corners: grid points on the faces and edges are not hull points.
    if (c.corners > 0) {
      EXPECT_EQ(static_cast<int>(hull.points.size()), c.corners);
      EXPECT_EQ(static_cast<int>(hull.triangles.size()), 2 * c.corners - 4);
    }
    // The same points in another order give the same hull.
    std::vector<Vec3d> shuffled = c.input.points;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
    const OwnedMesh again = post::ComputeConvexHull(shuffled);
    EXPECT_EQ(again.points, hull.points);
    EXPECT_EQ(again.triangles, hull.triangles);
    EXPECT_EQ(CountOutside(hull, c.input.points), 0);
    EXPECT_EQ(CountOutside(hull, hull.points), 0) << "not convex";
    const std::set<std::array<double, 3>> inputPoints = [&] {
      std::set<std::array<double, 3>> s;
      for (const Vec3d& p : c.input.points) s.insert({p.x, p.y, p.z});
      return s;
    }();
    for (const Vec3d& p : hull.points) EXPECT_TRUE(inputPoints.count({p.x, p.y, p.z})) << "hull point not an input point";
    // Outward winding gives a positive volume, and a hull holds its solid.
    const double hullVolume = post::ComputeMassProperties(hull.View(), 1.0).volume;
    if (c.volume > 0) {
      EXPECT_NEAR(hullVolume, c.volume, 1e-9 * c.volume * 1e4);
    } else {
      EXPECT_GT(hullVolume, 0.0);
    }
    if (!c.input.triangles.empty()) {
      EXPECT_GE(hullVolume, post::ComputeMassProperties(c.input.View(), 1.0).volume * (1 - 1e-12));
    }
  }
}

TEST(ConvexHullTest, PointsWithoutVolumeGiveNoHull) {
  const std::vector<std::vector<Vec3d>> cases = {
      {},
      {{1, 2, 3}},
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
      {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {0, 0, 0}},
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0.3, 0.7, 0}},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    const OwnedMesh hull = post::ComputeConvexHull(cases[k]);
    EXPECT_TRUE(hull.points.empty() && hull.triangles.empty()) << "case " << k;
  }
}

}  // namespace
