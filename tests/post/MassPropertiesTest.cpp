// Mass properties against closed forms: boxes of several sizes, triangulated
// finely or coarsely, rotated and moved far from the origin, and two separate
// boxes against the parallel-axis sum of their parts.
#include <gtest/gtest.h>

#include <cmath>

#include "PostMeshes.h"
#include "post/MassProperties.h"

namespace {

using post_test::AxisRotation;
using post_test::MakeBox;
using post_test::Transform;

using Tensor = std::array<std::array<double, 3>, 3>;

// R D R^T for a diagonal D.
Tensor RotatedDiagonal(const double r[3][3], const Vec3d& diagonal) {
  Tensor t{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // With D diagonal the double sum shrinks to one over k. Column k of r is the direction of
      // principal axis k after the rotation, weighted by that axis's moment.
      for (int k = 0; k < 3; ++k) t[static_cast<size_t>(i)][static_cast<size_t>(j)] += r[i][k] * diagonal[k] * r[j][k];
    }
  }
  return t;
}

// The tolerance is absolute and the same for all nine entries, so callers scale it to the size of
// the tensor.
void ExpectTensorNear(const Tensor& actual, const Tensor& expected, double tolerance) {
  for (size_t i = 0; i < 3; ++i) {
    for (size_t j = 0; j < 3; ++j) EXPECT_NEAR(actual[i][j], expected[i][j], tolerance) << "entry " << i << j;
  }
}

struct BoxCase {
  const char* name;
  Vec3d size;
  // Changes only the triangulation; the expected values do not depend on it.
  int cellsPerEdge;
  Vec3d axis;  // unit rotation axis
  double angle;
  Vec3d centre;
  double density;
};

TEST(MassPropertiesTest, BoxMatchesClosedForm) {
  const BoxCase cases[] = {
      {"unit cube", {1, 1, 1}, 1, {0, 0, 1}, 0.0, {0.5, 0.5, 0.5}, 1.0},
      {"flat slab, fine grid", {4, 2, 0.5}, 4, {1, 0, 0}, 0.0, {0, 0, 0}, 2.5},
      {"rotated about z", {3, 1, 2}, 2, {0, 0, 1}, 0.7, {1, -2, 3}, 1.0},
      {"rotated about a skew axis, far away", {2, 1, 0.25}, 3, {0.48, 0.6, 0.64}, 1.1, {1e5, -3e5, 2e5}, 7.8},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    double r[3][3];
    AxisRotation(c.axis, c.angle, r);
    // Built around the origin, the box turns about its own centre, so the expected centroid is
    // c.centre whatever the rotation.
    const post::OwnedMesh box =
        Transform(MakeBox(c.size * -0.5, c.size * 0.5, c.cellsPerEdge), r, c.centre);
    const post::MassProperties m = post::ComputeMassProperties(box.View(), c.density);

    const double a = c.size.x, b = c.size.y, h = c.size.z;
    const double volume = a * b * h, mass = c.density * volume;
    // Rounding error grows with the coordinates, so tolerances follow the largest one, but never
    // drop below those for 1. The far box has scale 3e5 and volume 0.5, which allows a volume
    // error of 1.5e-7.
    const double scale = std::max({std::fabs(c.centre.x), std::fabs(c.centre.y), std::fabs(c.centre.z), 1.0});
    EXPECT_NEAR(m.volume, volume, 1e-12 * volume * scale);
    EXPECT_NEAR(m.mass, mass, 1e-12 * mass * scale);
    EXPECT_EQ(m.density, c.density);
    EXPECT_NEAR(m.surfaceArea, 2 * (a * b + b * h + a * h), 1e-9 * scale);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(m.centroid[k], c.centre[k], 1e-12 * scale) << "axis " << k;
    // The box's corners bound it; a rotation only moves them.
    for (const Vec3d& p : box.points) {
      for (int k = 0; k < 3; ++k) {
        // No tolerance is needed: the bounds are compared with the very coordinates they were
        // computed from.
        EXPECT_LE(m.boxMin[k], p[k]);
        EXPECT_GE(m.boxMax[k], p[k]);
      }
    }
    // Moments about the centroid along the box's own axes, so the centre plays no part. The slab
    // has mass 2.5 * 4 = 10, and its first moment is 10 * (4 + 0.25) / 12, about 3.54.
    const Vec3d principal(mass * (b * b + h * h) / 12, mass * (a * a + h * h) / 12, mass * (a * a + b * b) / 12);
    ExpectTensorNear(m.inertia, RotatedDiagonal(r, principal), 1e-10 * mass * (a * a + b * b + h * h) * scale);
  }
}

// The parts' own results serve as input here, so this checks that separate shells add up; the
// closed forms are checked by the box test. The masses are 4 and 12, which puts the joint centroid
// at (3.125, 1.375, 1.25).
TEST(MassPropertiesTest, TwoBoxesSumByParallelAxes) {
  const post::OwnedMesh left = MakeBox({0, 0, 0}, {1, 2, 1}), right = MakeBox({3, 1, 0}, {5, 2, 3}, 2);
  const post::MassProperties l = post::ComputeMassProperties(left.View(), 2.0);
  const post::MassProperties r = post::ComputeMassProperties(right.View(), 2.0);
  const post::MassProperties both = post::ComputeMassProperties(post_test::Concatenate(left, right).View(), 2.0);
  EXPECT_NEAR(both.mass, l.mass + r.mass, 1e-12);
  const Vec3d centroid = (l.centroid * l.mass + r.centroid * r.mass) / (l.mass + r.mass);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(both.centroid[k], centroid[k], 1e-12);
  Tensor expected{};
  for (const post::MassProperties* part : {&l, &r}) {
    const Vec3d d = part->centroid - centroid;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        // Moves each part's tensor from its own centroid to the joint one by adding m (|d|^2 I - d
        // d^T). For the left box d is (-2.625, -0.375, -0.75), so its x-x entry grows by 4 *
        // (0.140625 + 0.5625) = 2.8125.
        expected[static_cast<size_t>(i)][static_cast<size_t>(j)] +=
            part->inertia[static_cast<size_t>(i)][static_cast<size_t>(j)] +
            part->mass * ((i == j ? Dot(d, d) : 0.0) - d[i] * d[j]);
      }
    }
  }
  ExpectTensorNear(both.inertia, expected, 1e-10);
  EXPECT_NEAR(both.surfaceArea, l.surfaceArea + r.surfaceArea, 1e-12);
}

TEST(MassPropertiesTest, NoVolumeGivesBoxCentreAndZeroTensor) {
  post::OwnedMesh flat;
  flat.points = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
  // The same triangle with both windings: the signed volumes cancel while the areas add, 2 + 2 =
  // 4. Without volume there is no centre of mass to divide out, so the box centre (1, 1, 0) is
  // expected, not the triangle's centroid.
  flat.triangles = {{0, 1, 2}, {0, 2, 1}};
  const post::MassProperties m = post::ComputeMassProperties(flat.View(), 1.0);
  EXPECT_EQ(m.volume, 0.0);
  EXPECT_EQ(m.mass, 0.0);
  EXPECT_DOUBLE_EQ(m.surfaceArea, 4.0);
  EXPECT_EQ(m.centroid, Vec3d(1, 1, 0));
  EXPECT_EQ(m.inertia, Tensor{});
  const post::MassProperties empty = post::ComputeMassProperties(post::OwnedMesh{}.View(), 1.0);
  EXPECT_EQ(empty.volume, 0.0);
  // With no points the box must be a default Vec3d, not the huge start values of a min/max search.
  EXPECT_EQ(empty.boxMin, Vec3d());
}

}  // namespace
