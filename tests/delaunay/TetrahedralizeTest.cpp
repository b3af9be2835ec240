#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "SeedSets.h"
#include "delaunay/Delaunay.h"

namespace {

void ExpectSound(const TetrahedralizationCheck& c, const char* name) {
  EXPECT_GT(c.liveRecords, 0) << name;
  EXPECT_EQ(c.brokenLinks, 0) << name;
  EXPECT_NEAR(c.liveVolume, c.superVolume, 1e-9 * c.superVolume) << name << ": overlap or hole";
}

TEST(SuperTetrahedron, CornersForUnitSizeAtOrigin) {
  List<Vec3d> points;
  Tetrahedron record;
  BuildSuperTetrahedron(Vec3f(0, 0, 0), 1.0f, record, points);
  ASSERT_EQ(points.num, 4);
  const Vec3d expected[4] = {{-2.4739847f, 1.0244949f, -1.4387084f},
                             {2.4739847f, 1.0244949f, -1.4387084f},
                             {0.0f, 1.0244949f, 2.8529220f},
                             {0.0f, -3.2181458f, 0.0f}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(points[k], expected[k]) << "corner " << k;
    EXPECT_EQ(record.vertices[k], k);
  }
  // Outward as built: OrientFaces leaves the default table.
  Tetrahedron oriented = record;
  oriented.OrientFaces(points);
  EXPECT_EQ(oriented, record);
}

TEST(Tetrahedralize, EmptyInputWritesNothing) {
  List<Vec3d> points;
  List<Tetrahedron> tets;
  EXPECT_FALSE(Tetrahedralize(points, tets));
  EXPECT_EQ(points.num, 0);
  EXPECT_EQ(tets.num, 0);
  EXPECT_EQ(tets.items, nullptr);
}

TEST(Tetrahedralize, OneSeed) {
  List<Vec3d> points;
  points.Append(Vec3d(3, -2, 7));
  List<Tetrahedron> tets;
  TetrahedralizeStats stats;
  ASSERT_TRUE(Tetrahedralize(points, tets, &stats));
  ASSERT_EQ(points.num, 5);
  // Size 1 around the seed as centre: corner 3 lies 3.2181458 below it.
  EXPECT_EQ(points[4], Vec3d(3.0, static_cast<float>(-2.0 + 1.0 - 4.2426406871192848 + 0.0244948974278318), 7.0));
  int live = 0;
  for (const Tetrahedron& t : tets) {
    if (!t.IsLive()) continue;
    ++live;
    EXPECT_EQ(t.vertices[3], 0);
  }
  EXPECT_EQ(live, 4);
  EXPECT_EQ(tets.granularity, 4);
  EXPECT_GE(tets.size, 4);
  EXPECT_EQ(stats.unplacedSeeds, 0);
  ExpectSound(CheckTetrahedralization(points, 1, tets), "one seed");
}

TEST(Tetrahedralize, CoincidentSeedsKeepTheFlatRecord) {
  List<Vec3d> points;
  for (int i = 0; i < 5; ++i) points.Append(Vec3d(1.5, 2.5, -0.5));
  List<Tetrahedron> tets;
  TetrahedralizeStats stats;
  ASSERT_TRUE(Tetrahedralize(points, tets, &stats));
  ASSERT_EQ(points.num, 9);
  for (int k = 5; k < 9; ++k) EXPECT_EQ(points[k], Vec3d(1.5, 2.5, -0.5));
  ASSERT_EQ(tets.num, 1);
  EXPECT_TRUE(tets[0].IsFlat(points));
  EXPECT_EQ(stats.unplacedSeeds, 5);
  EXPECT_EQ(tets.granularity, 20);
  EXPECT_EQ(tets.size, 20);
}

// Random seeds spread over tens of units: no tolerance is in play, so the result
// must be a sound Delaunay tetrahedralization, found identically by the indexed
// and the literal point location.
TEST(Tetrahedralize, RandomSeedsAreDelaunayAndLocationModesAgree) {
  List<Vec3d> points = seeds::RandomCube(2000, 40.0, 7);
  List<Vec3d> literalPoints = points;
  List<Tetrahedron> tets, literal;
  TetrahedralizeStats stats, literalStats;
  ASSERT_TRUE(Tetrahedralize(points, tets, &stats));
  ASSERT_TRUE(Tetrahedralize(literalPoints, literal, &literalStats, PointLocation::kLiteralWalk));
  const TetrahedralizationCheck c = CheckTetrahedralization(points, 2000, tets);
  ExpectSound(c, "random");
  EXPECT_EQ(c.inwardFaces, 0);
  EXPECT_EQ(c.sphereViolations, 0);
  EXPECT_EQ(stats.unplacedSeeds, 0);
  EXPECT_EQ(stats.flipBoundHits, 0);
  EXPECT_GT(stats.indexedLocations, 1800) << "the fast path should decide almost every seed";

  ASSERT_EQ(tets.num, literal.num);
  EXPECT_EQ(tets.size, literal.size);
  int differing = 0;
  for (int32_t r = 0; r < tets.num; ++r) differing += tets[r] == literal[r] ? 0 : 1;
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(literalStats.indexedLocations, 0);
}

// Degenerate seed sets: cospherical and coplanar subsets, duplicates (left out,
// so that they are corners of no record). The run
// must end, keep the links intact, cover the super-tetrahedron exactly (no
// overlapping records) and not depend on the point-location mode.
TEST(Tetrahedralize, DegenerateSeedSets) {
  struct Case {
    const char* name;
    List<Vec3d> points;
  };
  Case cases[] = {
      {"regular grid", seeds::Grid(6, 2.0)},
      {"fine regular grid", seeds::Grid(5, 0.5)},
      {"points on a sphere", seeds::Sphere(300, 10.0)},
      {"coplanar layers", seeds::Layers(80, 3, 20.0, 4.0, 11)},
      {"duplicates", seeds::WithDuplicates(200, 20.0, 13)},
  };
  const int duplicates = (200 + 2) / 3;
  for (Case& c : cases) {
    const int32_t n = c.points.num;
    List<Vec3d> literalPoints = c.points;
    List<Tetrahedron> tets, literal;
    TetrahedralizeStats stats;
    ASSERT_TRUE(Tetrahedralize(c.points, tets, &stats));
    ASSERT_TRUE(Tetrahedralize(literalPoints, literal, nullptr, PointLocation::kLiteralWalk));
    ExpectSound(CheckTetrahedralization(c.points, n, tets, false), c.name);
    EXPECT_EQ(stats.unplacedSeeds, std::string(c.name) == "duplicates" ? duplicates : 0) << c.name;
    ASSERT_EQ(tets.num, literal.num) << c.name;
    int differing = 0;
    for (int32_t r = 0; r < tets.num; ++r) differing += tets[r] == literal[r] ? 0 : 1;
    EXPECT_EQ(differing, 0) << c.name;
    RecordProperty(c.name, "flip bound hits " + std::to_string(stats.flipBoundHits) + ", skipped 4-4 " +
                               std::to_string(stats.skippedFlips44) + ", unplaced " +
                               std::to_string(stats.unplacedSeeds));
  }
}

}  // namespace
