#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "SeedSets.h"
#include "delaunay/Delaunay.h"

namespace {

void ExpectSound(const TetrahedralizationCheck& c, const char* name) {
  EXPECT_GT(c.liveRecords, 0) << name;
  EXPECT_EQ(c.brokenLinks, 0) << name;
  EXPECT_NEAR(c.liveVolume, c.superVolume, 1e-9 * c.superVolume) << name << ": overlap or hole";
}

// Records that differ between two lists of the same length.
int DifferingRecords(const List<Tetrahedron>& a, const List<Tetrahedron>& b) {
  int differing = 0;
  for (int32_t r = 0; r < a.num; ++r) differing += a[r] == b[r] ? 0 : 1;
  return differing;
}

// The same seeds tetrahedralized with indexed location from the first seed
// (`points` gains the super-tetrahedron corners), with the literal walk from
// record 0, and with the default adaptive location.
struct TwoRuns {
  List<Tetrahedron> indexed, literal, adaptive;
  TetrahedralizeStats indexedStats, literalStats, adaptiveStats;
};

void TetrahedralizeBothWays(List<Vec3d>& points, TwoRuns& runs) {
  List<Vec3d> literalPoints = points;
  List<Vec3d> adaptivePoints = points;
  ASSERT_TRUE(Tetrahedralize(points, runs.indexed, &runs.indexedStats, PointLocation::kIndexed));
  ASSERT_TRUE(Tetrahedralize(literalPoints, runs.literal, &runs.literalStats, PointLocation::kLiteralWalk));
  ASSERT_TRUE(Tetrahedralize(adaptivePoints, runs.adaptive, &runs.adaptiveStats));
}

void ExpectSameRecords(const TwoRuns& runs, const char* name) {
  ASSERT_EQ(runs.indexed.num, runs.literal.num) << name;
  EXPECT_EQ(DifferingRecords(runs.indexed, runs.literal), 0) << name;
  ASSERT_EQ(runs.adaptive.num, runs.literal.num) << name;
  EXPECT_EQ(DifferingRecords(runs.adaptive, runs.literal), 0) << name;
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

// Every step that appends records grows the list to the next multiple of the
// granularity (4n), so the list must end with the record count rounded up to
// it, however many records per seed the input makes: 4 to 10 (few seeds, a
// regular grid, one plane, coplanar layers, repeated seeds), well below the
// 16 reserved, or some 13 (random).
TEST(Tetrahedralize, CapacityIsTheRecordCountRoundedUpToTheGranularity) {
  struct Case {
    const char* name;
    List<Vec3d> points;
  };
  Case cases[] = {
      {"one seed", seeds::RandomCube(1, 10.0, 1)},
      {"two seeds", seeds::RandomCube(2, 10.0, 2)},
      {"random", seeds::RandomCube(3000, 100.0, 12345)},
      {"regular grid", seeds::Grid(7, 1.0)},
      {"one plane", seeds::Layers(500, 1, 40.0, 4.0, 1)},
      {"coplanar layers", seeds::Layers(80, 3, 20.0, 4.0, 11)},
      {"duplicates", seeds::WithDuplicates(300, 20.0, 13)},
  };
  for (Case& c : cases) {
    const int32_t n = c.points.num;
    List<Tetrahedron> tets;
    ASSERT_TRUE(Tetrahedralize(c.points, tets)) << c.name;
    EXPECT_EQ(tets.granularity, 4 * n) << c.name;
    EXPECT_EQ(tets.size, (tets.num + 4 * n - 1) / (4 * n) * (4 * n)) << c.name << ", " << tets.num << " records";
  }
}

// Random seeds spread over tens of units: no tolerance is in play, so the result
// must be a sound Delaunay tetrahedralization, found identically by the indexed
// and the literal point location.
TEST(Tetrahedralize, RandomSeedsAreDelaunayAndLocationModesAgree) {
  List<Vec3d> points = seeds::RandomCube(2000, 40.0, 7);
  TwoRuns runs;
  TetrahedralizeBothWays(points, runs);
  if (HasFatalFailure()) return;
  const List<Tetrahedron>& tets = runs.indexed;
  const TetrahedralizeStats& stats = runs.indexedStats;
  const TetrahedralizationCheck c = CheckTetrahedralization(points, 2000, tets);
  ExpectSound(c, "random");
  EXPECT_EQ(c.inwardFaces, 0);
  EXPECT_EQ(c.sphereViolations, 0);
  EXPECT_EQ(stats.unplacedSeeds, 0);
  EXPECT_EQ(stats.flipBoundHits, 0);
  EXPECT_GT(stats.indexedLocations, 1800) << "the fast path should decide almost every seed";

  ExpectSameRecords(runs, "random");
  EXPECT_EQ(tets.size, runs.literal.size);
  EXPECT_EQ(runs.literalStats.indexedLocations, 0);
}

// Seeds along a bar, in order along it, lie ever farther from record 0: the
// adaptive location walks from record 0 only until the walks grow long, then
// builds its index from the mesh as it stands and must go on exactly as the
// other two modes do.
TEST(Tetrahedralize, AdaptiveLocationSwitchesToTheIndexPartWay) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0.0, 10.0);
  List<Vec3d> points;
  for (int i = 0; i < 1500; ++i) {
    const double y = u(rng), z = u(rng);
    points.Append(Vec3d(0.1 * i, y, z));
  }
  TwoRuns runs;
  TetrahedralizeBothWays(points, runs);
  if (HasFatalFailure()) return;
  const TetrahedralizeStats& stats = runs.adaptiveStats;
  EXPECT_GE(stats.seedsBeforeIndex, kWalkWindowSeeds);
  EXPECT_LT(stats.seedsBeforeIndex, 1500);
  EXPECT_EQ(stats.literalLocations + stats.indexedLocations, 1500);
  EXPECT_GT(stats.indexedLocations, (1500 - stats.seedsBeforeIndex) / 2) << "the index should take over";
  EXPECT_EQ(runs.indexedStats.seedsBeforeIndex, 0);
  EXPECT_EQ(runs.literalStats.seedsBeforeIndex, 1500);
  ExpectSound(CheckTetrahedralization(points, 1500, runs.adaptive, false), "bar");
  ExpectSameRecords(runs, "bar");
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
    TwoRuns runs;
    TetrahedralizeBothWays(c.points, runs);
    if (HasFatalFailure()) return;
    ExpectSound(CheckTetrahedralization(c.points, n, runs.indexed, false), c.name);
    EXPECT_EQ(runs.indexedStats.unplacedSeeds, std::string(c.name) == "duplicates" ? duplicates : 0) << c.name;
    ExpectSameRecords(runs, c.name);
    RecordProperty(c.name, "flip bound hits " + std::to_string(runs.indexedStats.flipBoundHits) + ", skipped 4-4 " +
                               std::to_string(runs.indexedStats.skippedFlips44) + ", unplaced " +
                               std::to_string(runs.indexedStats.unplacedSeeds));
  }
}

// Seeds next to an edge of their tetrahedron make a flat record whose 2-3 flip
// would build an inverted record beside the edge; the edge's ring is split at the
// seed instead. Rows: a uniform cloud (density 0.28 per unit volume) around one
// seed 0.001 from two faces of its tetrahedron near their common edge, given
// twice (the copy shifted along the diagonal) amid 300 more seeds, and random
// seeds all in one plane. The result must be an exact cover with intact links and
// outward faces, found identically by both point-location modes.
TEST(Tetrahedralize, SeedsNextToAnEdgeLeaveAnExactCover) {
  const Vec3d cluster[] = {
      {73.882490184682766, 15.21374466134443, 77.360026685120403},
      {70.067502719009028, 16.642815458436235, 78.169683996668482},
      {71.637533899813832, 18.785165121315455, 78.697129657547322},
      {71.724733771345882, 18.393578515978273, 75.59610879010242},
      {71.063984097703724, 19.303220011834984, 77.217091897261795},
      {73.190854715085479, 16.86435058644436, 79.240717951538713},
      {72.083901221057872, 17.428416122754832, 79.282143635533217},
      {73.889524601942554, 16.310008465289208, 75.16288261936694},
      {73.221292178403942, 14.702754703491525, 76.455758009702009},
      {74.374578893225518, 17.586107426539506, 76.778977852267005},
      {70.894525781535137, 15.184170347347628, 75.388072836817543},
      {71.335898871997202, 14.247105354147735, 76.546681828354181},
      {72.070178676495715, 19.489819317995817, 77.273613951213292},
      {72.802886698821609, 14.525244252593584, 77.946984865907439},
      {70.343547791739354, 18.334214811127595, 78.108706556492706},
      {70.558611424814771, 16.864860860773405, 74.834742113665669},
      {70.480360237662524, 18.76573887049123, 77.438977254159738},
      {72.992789599212642, 18.939866050738029, 77.989343633355787},
      {73.499942383500965, 18.617245259687714, 77.053298923548368},
      {70.449027874738192, 17.800954200331017, 75.767313285584834},
      {74.395726300807212, 17.241030631852492, 76.231368881486347},
      {69.660220201843288, 18.165500494144084, 78.507509600400525},
      {72.843677672219727, 17.966871395574504, 74.822535164480598},
      {72.389750873286658, 17.548197220301333, 76.726324443217891},
      {70.365165385499012, 16.248053203731079, 75.146731252558325},
      {72.68952215958447, 18.394860117900134, 75.191741807768537},
      {74.306478288255988, 15.80403657054193, 77.870067501729181},
      {71.115272217620202, 16.039655334744079, 77.072688465392261},
      {70.160216181223078, 14.825582143940094, 76.478525563913848},
      {73.765461491959016, 18.827066663168523, 77.401962303717028},
      {72.383908100502495, 17.327309557982698, 77.12021300371272},
      {72.334863017769919, 15.085209329414766, 75.279938439586516},
      {72.946651630293886, 15.553581768424529, 77.422363074979998},
      {71.705303199907334, 16.736006587332835, 76.913110685395537},
  };
  struct Case {
    const char* name;
    List<Vec3d> points;
    int maxLiteralLocations;  // -1: not bounded
  };
  Case cases[] = {{"edge seed clusters", List<Vec3d>(), 30}, {"one plane", seeds::Layers(600, 1, 40.0, 4.0, 1), -1}};
  for (const Vec3d& p : cluster) cases[0].points.Append(p);
  for (const Vec3d& p : cluster) cases[0].points.Append(p - Vec3d(16.0, 16.0, 16.0));
  const List<Vec3d> around = seeds::RandomCube(300, 24.0, 5);
  for (int32_t i = 0; i < around.num; ++i) cases[0].points.Append(around[i] + Vec3d(52.0, -2.0, 57.0));
  for (Case& c : cases) {
    const int32_t n = c.points.num;
    TwoRuns runs;
    TetrahedralizeBothWays(c.points, runs);
    if (HasFatalFailure()) return;
    const TetrahedralizationCheck check = CheckTetrahedralization(c.points, n, runs.indexed, false);
    ExpectSound(check, c.name);
    EXPECT_EQ(check.inwardFaces, 0) << c.name;
    EXPECT_EQ(runs.indexedStats.unplacedSeeds, 0) << c.name;
    if (c.maxLiteralLocations >= 0) {
      EXPECT_LE(runs.indexedStats.literalLocations, c.maxLiteralLocations) << c.name;
    }
    ExpectSameRecords(runs, c.name);
  }
}

}  // namespace
