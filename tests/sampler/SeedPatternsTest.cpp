// Seed patterns on a box, a sphere and a torus: every point inside the shape
// (by its own equation), the same points for the same random seed and others
// for another, each pattern's bias where it should be, and the parity vote
// against the equations.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "SoupFixtures.h"
#include "sampler/SeedPatterns.h"

namespace {

using sampler_test::VectorSoup;
using Tessivar::SeedPattern;
using Tessivar::SeedPatternRequest;

// A shape's soup and tree, and how far a point is inside it (negative outside),
// from the shape's equation with room for the facets' chords.
struct Shape {
  const char* name;
  VectorSoup soup;
  std::function<double(const Vec3d&)> depth;
  Vec3d inner;  // a point well inside, for the cluster's impact
  double shell;  // a tenth of the largest depth
  Tessivar::KdTree tree;
};

std::vector<std::unique_ptr<Shape>> MakeShapes() {
  std::vector<std::unique_ptr<Shape>> shapes;
  const auto add = [&](const char* name, VectorSoup soup, std::function<double(const Vec3d&)> depth, Vec3d inner,
                       double shell) {
    shapes.push_back(std::make_unique<Shape>());
    Shape& s = *shapes.back();
    s.name = name;
    s.soup = std::move(soup);
    s.depth = std::move(depth);
    s.inner = inner;
    s.shell = shell;
    s.tree.Build(s.soup, 24, 16);
  };
  add("box", sampler_test::MakeBox({-2, -1, -3}, {6, 1, 3}, 3),
      [](const Vec3d& p) {
        return std::min({p.x + 2, 6 - p.x, p.y + 1, 1 - p.y, p.z + 3, 3 - p.z});
      },
      {5, 0, 2}, 0.1);
  // The facets lie inside the sphere they are inscribed in; their chord depth is below 0.1.
  add("sphere", sampler_test::MakeSphere({1, 2, 3}, 10, 24, 48),
      [](const Vec3d& p) { return 10.0 - Length(p - Vec3d(1, 2, 3)); }, {1, 2, 3}, 1.0);
  add("torus", sampler_test::MakeTorus({0, 0, 0}, 20, 5, 64, 24),
      [](const Vec3d& p) { return 5.0 - Length(Vec3d(std::hypot(p.x, p.y) - 20.0, 0.0, p.z)); }, {20, 0, 0}, 0.5);
  return shapes;
}

// How far outside its shape's equation a point may be: the facets' chord depth.
constexpr double kChordTolerance = 0.15;

struct PatternCase {
  const char* name;
  SeedPattern pattern;
  double radius;
};

const PatternCase kPatterns[] = {
    {"uniform", SeedPattern::kUniform, 0.0},
    {"surface", SeedPattern::kSurface, 0.0},
    {"cluster", SeedPattern::kCluster, 1.5},
};

SeedPatternRequest Request(const PatternCase& c, const Shape& shape, uint64_t seed, int count = 300) {
  SeedPatternRequest request;
  request.pattern = c.pattern;
  request.count = count;
  request.randomSeed = seed;
  request.impact = shape.inner;
  request.radius = c.radius;
  return request;
}

TEST(SeedPatternsTest, EveryPatternPlacesItsPointsInsideAndRepeatsForTheSameSeed) {
  for (const auto& shape : MakeShapes()) {
    for (const PatternCase& c : kPatterns) {
      SCOPED_TRACE(std::string(shape->name) + " " + c.name);
      const std::vector<Vec3d> points = PlaceSeedPattern(shape->tree, shape->soup, Request(c, *shape, 7));
      ASSERT_EQ(points.size(), 300u);
      int outside = 0;
      for (const Vec3d& p : points) outside += shape->depth(p) < -kChordTolerance ? 1 : 0;
      EXPECT_EQ(outside, 0);
      EXPECT_EQ(PlaceSeedPattern(shape->tree, shape->soup, Request(c, *shape, 7)), points);
      const std::vector<Vec3d> other = PlaceSeedPattern(shape->tree, shape->soup, Request(c, *shape, 8));
      ASSERT_EQ(other.size(), points.size());
      int same = 0;
      for (size_t i = 0; i < points.size(); ++i) same += other[i] == points[i] ? 1 : 0;
      EXPECT_EQ(same, 0);
    }
  }
}

TEST(SeedPatternsTest, SurfaceAndClusterPatternsAreDenserWhereTheySay) {
  for (const auto& shape : MakeShapes()) {
    SCOPED_TRACE(shape->name);
    const auto points = [&](const PatternCase& c) {
      return PlaceSeedPattern(shape->tree, shape->soup, Request(c, *shape, 3, 2000));
    };
    const std::vector<Vec3d> uniform = points(kPatterns[0]), surface = points(kPatterns[1]),
                             cluster = points(kPatterns[2]);
    const auto inShell = [&](const std::vector<Vec3d>& ps) {
      int near = 0;
      for (const Vec3d& p : ps) near += shape->depth(p) < shape->shell ? 1 : 0;
      return near;
    };
    EXPECT_GT(inShell(surface), inShell(uniform) * 3 / 2);
    const auto nearImpact = [&](const std::vector<Vec3d>& ps) {
      int near = 0;
      for (const Vec3d& p : ps) near += Length(p - shape->inner) <= kPatterns[2].radius ? 1 : 0;
      return near;
    };
    // Three in four are drawn in the ball; the rest are spread over the volume.
    EXPECT_GE(nearImpact(cluster), 1500);
    EXPECT_GT(nearImpact(cluster), 3 * nearImpact(uniform));
  }
}

TEST(SeedPatternsTest, ParityVoteAgreesWithTheShapesAwayFromTheSurface) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const auto& shape : MakeShapes()) {
    SCOPED_TRACE(shape->name);
    const Bounds3f box = shape->soup.ComputeBounds();
    int checked = 0, wrong = 0;
    for (int i = 0; i < 4000; ++i) {
      // Points from a box a fifth larger than the shape's, so both answers occur.
      Vec3d p;
      for (int a = 0; a < 3; ++a) {
        const double lo = box.min[a], hi = box.max[a], pad = 0.1 * (hi - lo);
        p[a] = lo - pad + (hi - lo + 2 * pad) * unit(random);
      }
      const double depth = shape->depth(p);
      if (std::fabs(depth) < 2 * kChordTolerance) continue;
      ++checked;
      wrong += Tessivar::IsInsideByParity(shape->tree, shape->soup, p) != (depth > 0) ? 1 : 0;
    }
    EXPECT_GT(checked, 1500);
    EXPECT_EQ(wrong, 0);
  }
}

TEST(SeedPatternsTest, ClusterBallOutsideTheMeshGivesOnlyTheSpreadPoints) {
  auto shapes = MakeShapes();
  Shape& box = *shapes[0];
  SeedPatternRequest request = Request(kPatterns[2], box, 5, 8);
  request.impact = {100, 100, 100};
  // Points 0..2 need the ball, which never meets the box: none is placed.
  EXPECT_TRUE(PlaceSeedPattern(box.tree, box.soup, request).empty());
  request.count = 0;
  EXPECT_TRUE(PlaceSeedPattern(box.tree, box.soup, request).empty());
}

}  // namespace
