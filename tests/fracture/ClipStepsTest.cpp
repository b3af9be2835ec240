// The steps of a clip on their own: edge table, splits, discard and weld.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "TestMeshes.h"
#include "core/ScratchArena.h"
#include "fracture/ClipEdgeTable.h"
#include "fracture/ClipSteps.h"
#include "fracture/Fracture.h"
#include "fracture/MergePairs.h"
#include "fracture/Weld.h"

namespace {

using fracture_test::TriMesh;

class FractureClipSteps : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ScratchArena::Open(ScratchArena::kDefaultCapacity)); }
  void TearDown() override { ScratchArena::Close(); }

  static ArenaList<uint8_t> Flags(const std::vector<uint8_t>& values) {
    ArenaList<uint8_t> flags;
    for (uint8_t v : values) flags.Append(v);
    return flags;
  }

  static MPlane PlaneX(double x) {
    MPlane plane;
    plane.setPlane(1, 0, 0, -x);
    return plane;
  }
};

std::vector<int> Triangle(const MIntArray& tv, int t) { return {tv[3 * t], tv[3 * t + 1], tv[3 * t + 2]}; }

// Every directed triangle edge is described by exactly one record, by face or by
// twin face, and every record is listed at both of its ends.
std::string TableMismatch(const ClipEdgeTable& table, const MIntArray& tv) {
  for (int t = 0; t < static_cast<int>(tv.length() / 3); ++t) {
    for (int i = 0; i < 3; ++i) {
      const int m = tv[3 * t + i], n = tv[3 * t + (i + 1) % 3];
      int matches = 0;
      for (int e = 0; e < table.edges.num; ++e) {
        const ClipEdge& edge = table.edges[e];
        matches += (edge.from == m && edge.to == n && edge.face == t) ||
                   (edge.from == n && edge.to == m && edge.twinFace == t);
      }
      if (matches != 1) {
        return "triangle " + std::to_string(t) + " edge " + std::to_string(m) + "->" + std::to_string(n) +
               " has " + std::to_string(matches) + " records";
      }
    }
  }
  for (int e = 0; e < table.edges.num; ++e) {
    for (int end : {table.edges[e].from, table.edges[e].to}) {
      if (table.vertexEdges[end].FindIndex(e) < 0) {
        return "edge " + std::to_string(e) + " missing at point " + std::to_string(end);
      }
    }
  }
  return "";
}

MVector Normal(const MPointArray& p, const MIntArray& tv, int t) {
  const MPoint& a = p[tv[3 * t]];
  return (p[tv[3 * t + 1]] - a) ^ (p[tv[3 * t + 2]] - a);
}

TEST_F(FractureClipSteps, EdgeTablePairsOppositeRunsAndKeepsBordersOpen) {
  MIntArray tv = fracture_test::ToIntArray({0, 1, 2, 0, 2, 3});
  ClipEdgeTable table;
  ASSERT_TRUE(BuildClipEdgeTable(tv, 4, table));
  EXPECT_EQ(table.edges.num, 5);
  EXPECT_EQ(table.edges.size, 512);
  EXPECT_EQ(TableMismatch(table, tv), "");
  int borders = 0;
  for (const ClipEdge& e : table.edges) borders += e.twinFace == -1;
  EXPECT_EQ(borders, 4);

  // A second triangle running an edge in the same direction gets its own record.
  MIntArray sameDirection = fracture_test::ToIntArray({0, 1, 2, 0, 1, 3});
  ClipEdgeTable second;
  ASSERT_TRUE(BuildClipEdgeTable(sameDirection, 4, second));
  EXPECT_EQ(second.edges.num, 6);
}

TEST_F(FractureClipSteps, EdgeIsSplitInTheRatioOfItsDistances) {
  // delta = x - 1: the edge runs from delta -1 to delta 3 and is cut at a quarter.
  MPointArray points = fracture_test::ToPointArray({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}});
  MIntArray tv = fracture_test::ToIntArray({0, 1, 2});
  ArenaList<uint8_t> flags = Flags({0});
  ClipEdgeTable table;
  ASSERT_TRUE(BuildClipEdgeTable(tv, 3, table));
  ASSERT_TRUE(SplitEdge(0, 1, -1.0, 3.0, points, tv, flags, table));
  ASSERT_EQ(points.length(), 4u);
  EXPECT_EQ(points[3], MPoint(1, 0, 0));
  // A border edge: one triangle becomes two.
  EXPECT_EQ(tv.length(), 6u);
  EXPECT_EQ(Triangle(tv, 0), (std::vector<int>{0, 3, 2}));
  EXPECT_EQ(Triangle(tv, 1), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(flags.num, 2);
  EXPECT_EQ(TableMismatch(table, tv), "");
}

TEST_F(FractureClipSteps, CrossingEdgeWithTwoTrianglesBecomesFourAroundOnePoint) {
  // Diamond along its diagonal 0-1, the only edge crossing x = 0.5 (points 2 and
  // 3 lie in the plane); triangle 1 is a cap triangle.
  MPointArray points = fracture_test::ToPointArray({{0, 0, 0}, {2, 0, 0}, {0.5, 1, 0}, {0.5, -1, 0}});
  MIntArray tv = fracture_test::ToIntArray({0, 1, 2, 1, 0, 3});
  ArenaList<uint8_t> flags = Flags({0, 1});
  ClipEdgeTable table;
  ASSERT_TRUE(BuildClipEdgeTable(tv, 4, table));
  const MPlane plane = PlaneX(0.5);
  for (int j = 0; j < static_cast<int>(tv.length() / 3); ++j) {
    ASSERT_TRUE(SplitCrossingEdges(j, points, tv, flags, plane, table));
  }
  ASSERT_EQ(points.length(), 5u);
  EXPECT_EQ(points[4], MPoint(0.5, 0, 0));
  ASSERT_EQ(tv.length(), 12u);
  EXPECT_EQ(TableMismatch(table, tv), "");
  const std::vector<uint8_t> expectedFlags = {0, 1, 0, 1};
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(flags[t], expectedFlags[t]) << "triangle " << t;
    EXPECT_GT(Normal(points, tv, t).z, 0.0) << "triangle " << t << " flipped";
    int withNewPoint = 0;
    for (int v : Triangle(tv, t)) withNewPoint += v == 4;
    EXPECT_EQ(withNewPoint, 1) << "triangle " << t;
  }
}

TEST_F(FractureClipSteps, SplittingAClosedMeshKeepsTheTableAndLeavesNoCrossingEdge) {
  TriMesh sphere = fracture_test::Icosphere(MPoint(0.1, 0.2, 0.3), 5.0, 2);
  ArenaList<uint8_t> flags;
  for (unsigned t = 0; t < sphere.triangles.length() / 3; ++t) flags.Append(static_cast<uint8_t>(t % 2));
  MPlane plane;
  const double s = 1.0 / std::sqrt(3.0);
  plane.setPlane(s, s, s, -0.7);
  ClipEdgeTable table;
  ASSERT_TRUE(BuildClipEdgeTable(sphere.triangles, static_cast<int>(sphere.points.length()), table));
  const double volumeBefore = fracture_test::Volume(sphere.points, sphere.triangles);
  for (int j = 0; j < static_cast<int>(sphere.triangles.length() / 3); ++j) {
    ASSERT_TRUE(SplitCrossingEdges(j, sphere.points, sphere.triangles, flags, plane, table));
  }
  EXPECT_EQ(TableMismatch(table, sphere.triangles), "");
  EXPECT_EQ(fracture_test::ClosedByPosition(sphere.points, sphere.triangles), "");
  EXPECT_NEAR(fracture_test::Volume(sphere.points, sphere.triangles), volumeBefore, 1e-9);
  EXPECT_EQ(flags.num, static_cast<int>(sphere.triangles.length() / 3));
  for (unsigned t = 0; t < sphere.triangles.length() / 3; ++t) {
    for (int i = 0; i < 3; ++i) {
      const double da = plane.directedDistance(sphere.points[sphere.triangles[3 * t + i]]);
      const double db = plane.directedDistance(sphere.points[sphere.triangles[3 * t + (i + 1) % 3]]);
      EXPECT_FALSE((da < -0.0001 && db >= 0.0001) || (db < -0.0001 && da >= 0.0001)) << "triangle " << t;
    }
  }
}

// The table of marked points against the whole-mesh table, from no mark to
// every point, on a sphere with a triangle running one of its edges the same
// way again and one standing on another (non-manifold records): a marked point
// lists records with the very fields of the whole table's, in the same order;
// an unmarked point has no list.
TEST_F(FractureClipSteps, TableOfMarkedPointsListsWhatTheWholeTableListsThere) {
  TriMesh sphere = fracture_test::Icosphere(MPoint(0, 0, 0), 5.0, 2);
  const int32_t pointCount = static_cast<int32_t>(sphere.points.length());
  for (const int extra : {sphere.triangles[0], sphere.triangles[1], 7, sphere.triangles[4], sphere.triangles[5], 9}) {
    sphere.triangles.append(extra);
  }
  ClipEdgeTable whole;
  ASSERT_TRUE(BuildClipEdgeTable(sphere.triangles, pointCount, whole));
  std::mt19937 random(9);
  for (const double share : {0.0, 0.02, 0.3, 1.0}) {
    SCOPED_TRACE("marked share " + std::to_string(share));
    std::bernoulli_distribution take(share);
    MarkedPoints marked;
    marked.listed.assign(static_cast<size_t>(pointCount), 0);
    marked.slotOf.assign(static_cast<size_t>(pointCount), 12345);  // never read unmarked
    // Marked in random order: slots need not follow the point order.
    std::vector<int32_t> order(static_cast<size_t>(pointCount));
    for (int32_t i = 0; i < pointCount; ++i) order[static_cast<size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), random);
    for (const int32_t point : order) {
      if (take(random)) marked.Mark(point);
    }
    ClipEdgeTable table;
    ASSERT_TRUE(BuildClipEdgeTable(sphere.triangles, pointCount, table, &marked));
    for (int32_t point = 0; point < pointCount; ++point) {
      if (!marked.listed[static_cast<size_t>(point)]) {
        EXPECT_EQ(table.vertexEdges.SlotOf(point), -1) << "point " << point;
        continue;
      }
      const ArenaList<int32_t>& mine = table.vertexEdges[point];
      const ArenaList<int32_t>& all = whole.vertexEdges[point];
      ASSERT_EQ(mine.num, all.num) << "point " << point;
      for (int32_t k = 0; k < mine.num; ++k) {
        const ClipEdge& a = table.edges[mine[k]];
        const ClipEdge& b = whole.edges[all[k]];
        EXPECT_TRUE(a.from == b.from && a.to == b.to && a.face == b.face && a.twinFace == b.twinFace)
            << "point " << point << ", record " << k;
      }
    }
  }
}

TEST_F(FractureClipSteps, BoxStraddlesOnlyWithCornersOnBothSidesOfTheBand) {
  struct Case {
    const char* name;
    double planeX;  // plane x = planeX; the box spans x in [0, 1]
    bool straddles;
  };
  const Case cases[] = {
      {"corners up to 0.00005 above count as below", 0.99995, false},
      {"corners at 0.0001 count as above", -0.0001, false},
      {"plane through the middle", 0.5, true},
      {"far corners just above the band", 0.9998, true},
  };
  MBoundingBox box;
  box.clear();
  box.expand(MPoint(0, 0, 0));
  box.expand(MPoint(1, 2, 3));
  for (const Case& c : cases) EXPECT_EQ(BoxStraddlesPlane(box, PlaneX(c.planeX)), c.straddles) << c.name;
}

TEST_F(FractureClipSteps, DiscardDropsPointsBeyondTheBandAndTrianglesThatLoseOne) {
  // delta = x: point 0 at 0.00005 stays, points 3 and 4 at 0.5 go.
  MPointArray points = fracture_test::ToPointArray({{0.00005, 0, 0}, {-1, 0, 0}, {-1, 1, 0}, {0.5, 0, 0}, {0.5, 1, 0}});
  MIntArray tv = fracture_test::ToIntArray({0, 1, 2, 0, 3, 4, 2, 1, 0});
  ArenaList<uint8_t> flags = Flags({1, 0, 0});
  flags.granularity = 7;
  DiscardPositiveSide(points, tv, flags, PlaneX(0));
  EXPECT_EQ(points.length(), 3u);
  EXPECT_EQ(points[0], MPoint(0.00005, 0, 0));
  EXPECT_EQ(tv.values(), (std::vector<int>{0, 1, 2, 2, 1, 0}));
  ASSERT_EQ(flags.num, 2);
  EXPECT_EQ(flags[0], 1);
  EXPECT_EQ(flags[1], 0);
  EXPECT_EQ(flags.granularity, 7);
}

TEST_F(FractureClipSteps, WeldMergesNearPointsAnywhereAndRemovesCollapsedTriangles) {
  // Points 3 and 4 are 0.015 and 0.03 from point 2: 4 merges into 3 and, by the
  // chain, into 2. Triangles 1 and 2 collapse; the last triangle fills slot 1 and
  // slot 2 is then taken by the one before it.
  MPointArray points = fracture_test::ToPointArray(
      {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {5.015, 5, 0}, {5.03, 5, 0}, {0, 5, 0}, {0, 9, 0}});
  MIntArray tv = fracture_test::ToIntArray({0, 1, 2, 2, 3, 1, 1, 4, 2, 0, 3, 5, 5, 4, 6});
  ArenaList<uint8_t> flags = Flags({0, 0, 0, 1, 0});
  ASSERT_TRUE(WeldPoints(points, tv, flags));
  EXPECT_EQ(tv.values(), (std::vector<int>{0, 1, 2, 5, 2, 6, 0, 2, 5}));
  ASSERT_EQ(flags.num, 3);
  EXPECT_EQ(flags[0], 0);
  EXPECT_EQ(flags[1], 0);
  EXPECT_EQ(flags[2], 1);
  EXPECT_EQ(points.length(), 7u) << "welded points stay in the list";
  for (int t = 0; t < 3; ++t) {
    const std::vector<int> v = Triangle(tv, t);
    EXPECT_TRUE(v[0] != v[1] && v[1] != v[2] && v[0] != v[2]) << "triangle " << t;
  }
}

TEST_F(FractureClipSteps, OppositeTwinsLeftByAMergeAreRemovedInPairs) {
  // Triangle 2 is triangle 0 reversed (and rotated); triangle 3 repeats 0 in the
  // same orientation and stays, as does a triangle with only two shared corners.
  // A reversed pair without a merge target among its corners (7, 8, 9) is left.
  MIntArray tv = fracture_test::ToIntArray({0, 1, 2, 3, 4, 5, 1, 0, 2, 0, 1, 2, 2, 1, 3, 7, 8, 9, 9, 8, 7});
  ArenaList<uint8_t> flags = Flags({1, 0, 0, 1, 0, 0, 0});
  ArenaList<IndexPair> merges;
  merges.Append({6, 2});
  RemoveOppositeTwins(merges, tv, flags);
  EXPECT_EQ(tv.values(), (std::vector<int>{3, 4, 5, 0, 1, 2, 2, 1, 3, 7, 8, 9, 9, 8, 7}));
  ASSERT_EQ(flags.num, 5);
  EXPECT_EQ(flags[0], 0);
  EXPECT_EQ(flags[1], 1);
  EXPECT_EQ(flags[2], 0);
}

TEST_F(FractureClipSteps, MergeChainsPointAtTheLowestTargetAndDropDuplicates) {
  ArenaList<IndexPair> pairs;
  for (IndexPair p : {IndexPair{1, 0}, IndexPair{2, 0}, IndexPair{2, 1}, IndexPair{3, 2}}) pairs.Append(p);
  ResolveMergeChains(pairs);
  ASSERT_EQ(pairs.num, 3);
  EXPECT_EQ(pairs[0], (IndexPair{1, 0}));
  EXPECT_EQ(pairs[1], (IndexPair{2, 0}));
  EXPECT_EQ(pairs[2], (IndexPair{3, 0}));
}

// Points in clusters, on grid cell borders, at exactly the weld distance, and
// (with farPoints) non-finite or huge ones, so that both searches have pairs to
// find. Without the far points the cells span a few hundred per axis, with them
// far more than fit a packed cell word.
MPointArray WeldTestPoints(unsigned seed, bool farPoints = true, int clusters = 300) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> coordinate(-2.0, 2.0);
  std::uniform_real_distribution<double> jitter(-0.02, 0.02);
  std::uniform_int_distribution<int> cell(-20, 20);
  MPointArray points;
  for (int i = 0; i < clusters; ++i) {
    const MPoint centre(coordinate(random), coordinate(random), coordinate(random));
    points.append(centre);
    for (int k = 0; k < i % 4; ++k) points.append(centre + MVector(jitter(random), jitter(random), jitter(random)));
  }
  for (int i = 0; i < 100; ++i) {
    const MPoint onBorder(cell(random) * 0.04, cell(random) * 0.04, cell(random) * 0.04);
    points.append(onBorder);
    points.append(onBorder + MVector(0.02, 0, 0));
    points.append(onBorder + MVector(0, -0.0199999, 0.0000001));
  }
  // The same on the borders of cells a hair wider than the weld distance.
  for (int i = 0; i < 100; ++i) {
    const double fine = 0.02 * (1.0 + 1e-6);
    const MPoint onBorder(cell(random) * fine, cell(random) * fine, cell(random) * fine);
    points.append(onBorder);
    points.append(onBorder + MVector(-0.02, 0, 0));
    points.append(onBorder + MVector(0, 0.0199999, -0.0000001));
    points.append(onBorder + MVector(0.0115, 0.0115, 0.0115));
  }
  if (!farPoints) return points;
  const double inf = std::numeric_limits<double>::infinity();
  points.append(inf, 0, 0);
  points.append(inf, 0, 0);
  points.append(std::nan(""), 0, 0);
  points.append(1e300, 1e300, -1e300);
  points.append(1e300, 1e300, -1e300);
  points.append(-1.7e308, 0, 0);
  return points;
}

TEST_F(FractureClipSteps, GridWeldSearchFindsExactlyTheAllPairsList) {
  for (unsigned seed = 1; seed <= 14; ++seed) {
    // Cells that pack with their index into one word, cells that pack alone
    // (two points 150 units out widen the span), and cells that do not pack;
    // the last rows have enough points for the counting sort of the words.
    const bool farPoints = seed % 3 == 0 && seed <= 12;
    MPointArray points = WeldTestPoints(seed, farPoints, seed <= 12 ? 300 : 2500);
    if (seed % 3 == 1) {
      points.append(150, -150, 150);
      points.append(-150, 150, -150);
    }
    ArenaList<IndexPair> literal, grid;
    ASSERT_TRUE(FindWeldPairsByAllPairs(points, literal));
    ASSERT_TRUE(FindWeldPairs(points, grid));
    ASSERT_GT(literal.num, 300) << "seed " << seed;
    ASSERT_EQ(grid.num, literal.num) << "seed " << seed;
    for (int i = 0; i < literal.num; ++i) ASSERT_EQ(grid[i], literal[i]) << "seed " << seed << ", pair " << i;
    ScratchArena::Reset();
  }
}

// A cut passing 0.001 from the centre of a cylinder's fanned end caps splits
// hundreds of fan edges within the weld distance of each other: tens of thousands
// of weld pairs, which must be found in the default arena (both searches, the
// same list) and leave the clipped cylinder closed with the exact volume.
TEST_F(FractureClipSteps, CrowdedCutPointsWeldWithinTheDefaultArena) {
  constexpr int kSegments = 720;
  constexpr double kRadius = 10.0, kHalfHeight = 5.0;
  TriMesh cylinder;
  for (const double z : {-kHalfHeight, kHalfHeight}) {
    cylinder.points.append(0, 0, z);
    for (int k = 0; k < kSegments; ++k) {
      const double angle = 2.0 * M_PI * k / kSegments;
      cylinder.points.append(kRadius * std::cos(angle), kRadius * std::sin(angle), z);
    }
  }
  const auto rim = [](int end, int k) { return end * (kSegments + 1) + 1 + k % kSegments; };
  for (int k = 0; k < kSegments; ++k) {
    for (const int v : {0, rim(0, k + 1), rim(0, k)}) cylinder.triangles.append(v);
    for (const int v : {kSegments + 1, rim(1, k), rim(1, k + 1)}) cylinder.triangles.append(v);
    for (const int v : {rim(0, k), rim(0, k + 1), rim(1, k + 1), rim(0, k), rim(1, k + 1), rim(1, k)}) {
      cylinder.triangles.append(v);
    }
  }
  ASSERT_EQ(fracture_test::ClosedByPosition(cylinder.points, cylinder.triangles), "");
  const MPlane plane = PlaneX(0.001);

  MPointArray points = cylinder.points;
  MIntArray triangles = cylinder.triangles;
  ArenaList<uint8_t> flags = Flags(std::vector<uint8_t>(triangles.length() / 3, 0));
  ASSERT_TRUE(ClipMeshByPlane(points, triangles, flags, plane));
  EXPECT_FALSE(ScratchArena::Exhausted());
  EXPECT_EQ(fracture_test::ClosedByPosition(points, triangles), "");
  // The merges move points by up to 0.02 across wall triangles 10 units tall: a
  // few hundredths of volume; a lost patch of cap would cost far more.
  EXPECT_NEAR(fracture_test::Volume(points, triangles), fracture_test::ClippedVolume(cylinder, plane), 0.05);

  // The points as the cut left them before the weld: the split points crowd the
  // fan centres.
  ScratchArena::Reset();
  MPointArray split = cylinder.points;
  MIntArray splitTriangles = cylinder.triangles;
  ArenaList<uint8_t> splitFlags = Flags(std::vector<uint8_t>(splitTriangles.length() / 3, 0));
  ClipEdgeTable table;
  ASSERT_TRUE(BuildClipEdgeTable(splitTriangles, static_cast<int32_t>(split.length()), table));
  for (int32_t j = 0; j < static_cast<int32_t>(splitTriangles.length() / 3); ++j) {
    ASSERT_TRUE(SplitCrossingEdges(j, split, splitTriangles, splitFlags, plane, table));
  }
  ArenaList<IndexPair> literal(kWeldPairGranularity), grid(kWeldPairGranularity);
  ASSERT_TRUE(FindWeldPairsByAllPairs(split, literal));
  ASSERT_TRUE(FindWeldPairs(split, grid));
  ASSERT_GT(grid.num, 20000);
  EXPECT_EQ(grid.size, (grid.num + kWeldPairGranularity - 1) / kWeldPairGranularity * kWeldPairGranularity);
  ASSERT_EQ(grid.num, literal.num);
  for (int i = 0; i < literal.num; ++i) ASSERT_EQ(grid[i], literal[i]) << "pair " << i;
}

// Merge pairs along random edges of a sphere mesh (so that triangles collapse and
// the last triangle often holds the source too), with chains left unresolved,
// pairs mapping a point to itself and, in one row, a triangle collapsed from the
// start; markers are random.
TEST_F(FractureClipSteps, MergePairsOnTheSourcesTrianglesGiveTheResultOfTheScans) {
  const TriMesh sphere = fracture_test::Icosphere(MPoint(0, 0, 0), 5.0, 2);
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    MIntArray triangles = sphere.triangles;
    const int count = static_cast<int>(triangles.length() / 3);
    if (seed == 40) triangles[4] = triangles[3];
    std::vector<uint8_t> markers;
    for (int t = 0; t < count; ++t) markers.push_back(static_cast<uint8_t>(random() % 2));
    ArenaList<IndexPair> pairs;
    const int pairCount = 1 + static_cast<int>(random() % 120);
    for (int i = 0; i < pairCount; ++i) {
      const unsigned corner = static_cast<unsigned>(random() % triangles.length());
      const int a = triangles[corner], b = triangles[corner - corner % 3 + (corner + 1) % 3];
      if (random() % 10 == 0) {
        pairs.Append({a, a});
      } else if (i > 0 && random() % 5 == 0) {
        pairs.Append({a, pairs[static_cast<int>(random() % static_cast<unsigned>(i))].from});
      } else {
        pairs.Append({std::max(a, b), std::min(a, b)});
      }
    }
    MIntArray literal = triangles, visited = triangles;
    ArenaList<uint8_t> literalFlags = Flags(markers), visitedFlags = Flags(markers);
    ApplyMergePairsByScans(pairs, literal, literalFlags);
    ApplyMergePairs(pairs, visited, visitedFlags);
    ASSERT_LT(literal.length(), triangles.length()) << "seed " << seed << ": no triangle collapsed";
    ASSERT_EQ(visited.values(), literal.values()) << "seed " << seed;
    ASSERT_EQ(visitedFlags.num, literalFlags.num) << "seed " << seed;
    for (int t = 0; t < literalFlags.num; ++t) ASSERT_EQ(visitedFlags[t], literalFlags[t]) << "seed " << seed;
    ScratchArena::Reset();
  }
}

// Sphere triangles mixed with reversed and same-way copies of some of them in
// every rotation, several copies of one face, and collapsed triangles (a, a, b)
// in each rotation, whose keys are or are not their own reverse; random corner
// lists (always one corner of a reversed copy), some naming points no triangle uses. The flat walk must remove the very
// triangles the map walk removes.
TEST_F(FractureClipSteps, OppositeTwinsByFlatListMatchTheMapWalk) {
  const TriMesh small = fracture_test::Icosphere(MPoint(0, 0, 0), 5.0, 1);
  const TriMesh large = fracture_test::Icosphere(MPoint(0, 0, 0), 5.0, 3);  // hundreds of candidates
  for (unsigned seed = 1; seed <= 40; ++seed) {
    const TriMesh& sphere = seed > 30 ? large : small;
    const int sphereCount = static_cast<int>(sphere.triangles.length() / 3);
    const unsigned pointCount = sphere.points.length();
    std::mt19937 random(seed);
    std::vector<std::array<int, 3>> triangles;
    for (int t = 0; t < sphereCount; ++t) {
      triangles.push_back({sphere.triangles[3 * t], sphere.triangles[3 * t + 1], sphere.triangles[3 * t + 2]});
    }
    int32_t planted = -1;
    for (int k = 0; k < 40; ++k) {
      const std::array<int, 3> t = triangles[random() % static_cast<unsigned>(sphereCount)];
      if (k == 0) planted = t[0];
      const int r = static_cast<int>(random() % 3);
      const bool reverse = k == 0 || random() % 4 != 0;
      const std::array<int, 3> copy =
          reverse ? std::array<int, 3>{t[r], t[(r + 2) % 3], t[(r + 1) % 3]} : std::array<int, 3>{t[r], t[(r + 1) % 3], t[(r + 2) % 3]};
      for (unsigned repeat = 0; repeat < 1 + random() % 3; ++repeat) {
        triangles.insert(triangles.begin() + static_cast<long>(random() % triangles.size()), copy);
      }
      const int a = t[0], b = t[1];
      const std::array<int, 3> collapsed[3] = {{a, a, b}, {a, b, a}, {b, a, a}};
      triangles.insert(triangles.begin() + static_cast<long>(random() % triangles.size()), collapsed[random() % 3]);
    }
    std::vector<int> flat;
    for (const auto& t : triangles) flat.insert(flat.end(), t.begin(), t.end());
    std::vector<uint8_t> markers;
    for (size_t t = 0; t < triangles.size(); ++t) markers.push_back(static_cast<uint8_t>(random() % 2));
    std::vector<int32_t> corners = {planted};  // a corner of the first reversed copy
    const unsigned extraCorners = seed > 30 ? 200 + random() % 200 : random() % 30;
    for (unsigned k = 0; k < extraCorners; ++k) corners.push_back(static_cast<int32_t>(random() % (pointCount + 18)));
    MIntArray byMap = fracture_test::ToIntArray(flat), byList = byMap;
    ArenaList<uint8_t> mapFlags = Flags(markers), listFlags = Flags(markers);
    const int32_t removedByMap = RemoveOppositeTwinsAtByMap(corners, byMap, mapFlags);
    const int32_t removedByList = RemoveOppositeTwinsAt(corners, byList, listFlags);
    ASSERT_GT(removedByMap, 0) << "seed " << seed;
    ASSERT_EQ(removedByList, removedByMap) << "seed " << seed;
    ASSERT_EQ(byList.values(), byMap.values()) << "seed " << seed;
    ASSERT_EQ(listFlags.num, mapFlags.num) << "seed " << seed;
    for (int t = 0; t < mapFlags.num; ++t) ASSERT_EQ(listFlags[t], mapFlags[t]) << "seed " << seed;
    ScratchArena::Reset();
  }
}

TEST_F(FractureClipSteps, StepsGiveUpCleanlyWhenTheArenaRunsOut) {
  TriMesh sphere = fracture_test::Icosphere(MPoint(0, 0, 0), 5.0, 2);
  for (const int capacity : {64, 2000, 20000}) {
    ASSERT_TRUE(ScratchArena::Open(capacity));
    ClipEdgeTable table;
    EXPECT_FALSE(BuildClipEdgeTable(sphere.triangles, static_cast<int>(sphere.points.length()), table))
        << "capacity " << capacity;
    EXPECT_TRUE(ScratchArena::Exhausted());
  }
  ASSERT_TRUE(ScratchArena::Open(64));
  MPointArray points = WeldTestPoints(1);
  MIntArray tv = fracture_test::ToIntArray({0, 1, 2});
  ArenaList<uint8_t> noFlags;
  EXPECT_FALSE(WeldPoints(points, tv, noFlags));
  EXPECT_TRUE(ScratchArena::Exhausted());
}

}  // namespace
