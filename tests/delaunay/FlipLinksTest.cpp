// The flips' direct linking against the literal searches: whole
// tetrahedralizations run both ways must give the same record lists, bit for
// bit, and the same counts. The seed sets include the cases where the searches
// meet faces of the wrong orientation or stale links (seeds spread over a unit
// or less, where small slivers keep inward faces and flat records appear) and
// the coplanar and cospherical sets where 4-4 flips, edge-ring splits and the
// flip budget come in.
#include <gtest/gtest.h>


#include "SameRecords.h"
#include "SeedSets.h"
#include "delaunay/Delaunay.h"
#include "delaunay/Insertion.h"

namespace {

void ExpectSameStats(const TetrahedralizeStats& a, const TetrahedralizeStats& b, const char* name) {
  EXPECT_EQ(a.flipBoundHits, b.flipBoundHits) << name;
  EXPECT_EQ(a.unplacedSeeds, b.unplacedSeeds) << name;
  EXPECT_EQ(a.skippedFlips44, b.skippedFlips44) << name;
  EXPECT_EQ(a.indexedLocations, b.indexedLocations) << name;
  EXPECT_EQ(a.literalLocations, b.literalLocations) << name;
  EXPECT_EQ(a.seedsBeforeIndex, b.seedsBeforeIndex) << name;
  EXPECT_EQ(a.flips, b.flips) << name;
}

TEST(FlipLinks, DirectLinkingGivesTheRecordsOfTheSearches) {
  struct Case {
    const char* name;
    List<Vec3d> points;
    PointLocation location;
  };
  Case cases[] = {
      {"random, side 100", seeds::RandomCube(5000, 100.0, 12345), PointLocation::kAdaptive},
      {"random, side 40, indexed", seeds::RandomCube(2000, 40.0, 7), PointLocation::kIndexed},
      {"random, side 1", seeds::RandomCube(1500, 1.0, 3), PointLocation::kAdaptive},
      {"random, side 0.2", seeds::RandomCube(600, 0.2, 9), PointLocation::kLiteralWalk},
      {"regular grid", seeds::Grid(6, 2.0), PointLocation::kAdaptive},
      {"fine regular grid", seeds::Grid(5, 0.5), PointLocation::kAdaptive},
      {"points on a sphere", seeds::Sphere(300, 10.0), PointLocation::kAdaptive},
      {"coplanar layers", seeds::Layers(80, 3, 20.0, 4.0, 11), PointLocation::kAdaptive},
      {"one plane", seeds::Layers(600, 1, 40.0, 4.0, 1), PointLocation::kAdaptive},
      {"duplicates", seeds::WithDuplicates(200, 20.0, 13), PointLocation::kAdaptive},
  };
  for (Case& c : cases) {
    List<Vec3d> directPoints = c.points, searchedPoints = c.points;
    List<Tetrahedron> direct, searched;
    TetrahedralizeStats directStats, searchedStats;
    ASSERT_TRUE(Tetrahedralize(directPoints, direct, &directStats, c.location, FlipLinks::kDirect)) << c.name;
    ASSERT_TRUE(Tetrahedralize(searchedPoints, searched, &searchedStats, c.location, FlipLinks::kSearched)) << c.name;
    EXPECT_GT(directStats.flips, 0) << c.name;
    ExpectSameStats(directStats, searchedStats, c.name);
    ExpectSameRecords(direct, searched, c.name);
  }
}

}  // namespace
