// The flip loop's derived orientation tests (orientations taken over from the
// flips, reordered tests derived from them) against computing every test:
// whole tetrahedralizations run both ways must give the same record lists, bit
// for bit, and the same counts. Besides random clouds the seed sets hold the cases
// where orientations come close to the tolerance or the rounding bound: seeds
// over a fifth of a unit (flat records everywhere), far from the origin
// (a rounding bound above the tolerance), regular and barely jittered grids
// (cospherical and coplanar sets, 4-4 flips, the flip budget), points on a
// sphere, coplanar layers and repeated seeds.
#include <gtest/gtest.h>

#include <random>

#include "SameRecords.h"
#include "SeedSets.h"
#include "delaunay/Delaunay.h"

namespace {

List<Vec3d> Shifted(List<Vec3d> points, const Vec3d& offset) {
  for (Vec3d& p : points) p = p + offset;
  return points;
}

List<Vec3d> Jittered(List<Vec3d> points, double amount, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-amount, amount);
  for (Vec3d& p : points) {
    const double x = u(rng), y = u(rng), z = u(rng);
    p = p + Vec3d(x, y, z);
  }
  return points;
}

TEST(DerivedOrientation, GivesTheRecordsOfComputedTests) {
  struct Case {
    const char* name;
    List<Vec3d> points;
    PointLocation location;
  };
  Case cases[] = {
      {"random, side 100", seeds::RandomCube(4000, 100.0, 12345), PointLocation::kAdaptive},
      {"random, side 40, indexed", seeds::RandomCube(2000, 40.0, 7), PointLocation::kIndexed},
      {"random, side 1", seeds::RandomCube(1500, 1.0, 3), PointLocation::kAdaptive},
      {"random, side 0.2", seeds::RandomCube(600, 0.2, 9), PointLocation::kLiteralWalk},
      {"random, side 1e4, far out", Shifted(seeds::RandomCube(1500, 1e4, 5), Vec3d(3e5, -2e5, 1e5)),
       PointLocation::kAdaptive},
      {"regular grid", seeds::Grid(6, 2.0), PointLocation::kAdaptive},
      {"fine regular grid", seeds::Grid(5, 0.5), PointLocation::kAdaptive},
      {"grid jittered by 1e-9", Jittered(seeds::Grid(6, 1.0), 1e-9, 17), PointLocation::kAdaptive},
      {"grid jittered by 1e-4", Jittered(seeds::Grid(6, 0.3), 1e-4, 19), PointLocation::kAdaptive},
      {"grid far out", Shifted(seeds::Grid(6, 1.0), Vec3d(2e4, 2e4, 2e4)), PointLocation::kAdaptive},
      {"jittered grid far out", Shifted(Jittered(seeds::Grid(6, 1.0), 1e-6, 23), Vec3d(-3e4, 1e4, 2e4)),
       PointLocation::kAdaptive},
      {"points on a sphere", seeds::Sphere(300, 10.0), PointLocation::kAdaptive},
      {"coplanar layers", seeds::Layers(80, 3, 20.0, 4.0, 11), PointLocation::kAdaptive},
      {"one plane", seeds::Layers(600, 1, 40.0, 4.0, 1), PointLocation::kAdaptive},
      {"duplicates", seeds::WithDuplicates(200, 20.0, 13), PointLocation::kAdaptive},
  };
  for (Case& c : cases) {
    List<Vec3d> derivedPoints = c.points, computedPoints = c.points;
    List<Tetrahedron> derived, computed;
    TetrahedralizeStats a, b;
    ASSERT_TRUE(Tetrahedralize(derivedPoints, derived, &a, c.location, FlipLinks::kDirect,
                               OrientationTests::kDerived))
        << c.name;
    ASSERT_TRUE(Tetrahedralize(computedPoints, computed, &b, c.location, FlipLinks::kDirect,
                               OrientationTests::kComputed))
        << c.name;
    EXPECT_GT(a.flips, 0) << c.name;
    EXPECT_EQ(a.flips, b.flips) << c.name;
    EXPECT_EQ(a.flipBoundHits, b.flipBoundHits) << c.name;
    EXPECT_EQ(a.unplacedSeeds, b.unplacedSeeds) << c.name;
    EXPECT_EQ(a.skippedFlips44, b.skippedFlips44) << c.name;
    ExpectSameRecords(derived, computed, c.name);
  }
}

}  // namespace
