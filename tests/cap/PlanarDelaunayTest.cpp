#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "CapTestSupport.h"
#include "RandomPolygons.h"
#include "cap/PlanarDelaunay.h"
#include "cap/PlanarPredicates.h"

namespace {

using namespace cap_test;

class PlanarDelaunayTest : public ArenaTest {};

// True when no point lies inside the circle of an alive triangle by more than
// `slack`.
bool IsDelaunay(const PlanarTriangulation& store, float slack) {
  for (const PlanarTriangle& t : store.triangles) {
    if (!t.alive) continue;
    for (int p = 0; p < store.points.num; ++p) {
      if (InCircle(store.points[t.v[0]], store.points[t.v[1]], store.points[t.v[2]], store.points[p]) > slack) {
        return false;
      }
    }
  }
  return true;
}

double TriangleArea(const PlanarTriangulation& store) {
  double area = 0.0;
  for (const PlanarTriangle& t : store.triangles) {
    if (t.alive) area += 0.5 * Orient2D(store.points[t.v[0]], store.points[t.v[1]], store.points[t.v[2]]);
  }
  return area;
}

// Monotone chain.
double ConvexHullArea(std::vector<Vec2f> points) {
  std::sort(points.begin(), points.end(), [](const Vec2f& a, const Vec2f& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  std::vector<Vec2f> hull;
  for (int pass = 0; pass < 2; ++pass) {
    const size_t start = hull.size();
    for (const Vec2f& p : points) {
      while (hull.size() >= start + 2 && Orient2D(hull[hull.size() - 2], hull.back(), p) <= 0.0f) hull.pop_back();
      hull.push_back(p);
    }
    hull.pop_back();
    std::reverse(points.begin(), points.end());
  }
  return PolygonArea(hull);
}

TEST_F(PlanarDelaunayTest, TriangleCountsOfSmallPointSets) {
  const struct {
    const char* name;
    std::vector<Vec2f> points;
    int triangles;
  } cases[] = {
      {"triangle", {{0, 0}, {10, 0}, {5, 3}}, 1},
      // The circle of this flat triangle reaches far out; the corners stay beyond it.
      {"flat triangle", {{0, 0}, {10, 0}, {5, 1}}, 1},
      {"very flat triangle", {{0, 0}, {10, 0}, {5, 0.1f}}, 1},
      {"collinear", {{0, 0}, {5, 0}, {10, 0}}, 0},
      {"unit square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 2},
      {"regular 12-gon", RegularPolygon(12, 1.0f), 10},
      {"five-point rim", {{0, 0}, {10, 0}, {10, 10}, {5, 1}, {0, 10}}, 4},
      // Box of aspect ratio near sqrt(3) with points at its corners.
      {"sqrt(3) box", {{0, 0}, {1.7320508f, 0}, {1.7320508f, 1}, {0, 1}}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchArena::Reset();
    const ArenaList<Vec2f> points = Points(c.points);
    PlanarTriangulation store;
    ASSERT_TRUE(BuildPlanarDelaunay(points, store));
    EXPECT_EQ(store.triangles.num, c.triangles);
    EXPECT_EQ(AliveCount(store), c.triangles);
    EXPECT_EQ(store.freeTriangles.num, 0);
    EXPECT_EQ(store.vertexTriangles.num, 0);
    EXPECT_EQ(store.points.num, points.num);
    ExpectConsistentStore(store);
  }
}

TEST_F(PlanarDelaunayTest, RefusesFewerThanThreePoints) {
  const ArenaList<Vec2f> points = Points({{0, 0}, {1, 0}});
  PlanarTriangulation store;
  EXPECT_FALSE(BuildPlanarDelaunay(points, store));
  EXPECT_EQ(store.triangles.num, 0);
}

TEST_F(PlanarDelaunayTest, FlipThresholdIsAbsolute) {
  // Cap-sized random points end Delaunay; a cap a few tenths across keeps edges
  // whose in-circle values stay below 0.01.
  std::mt19937 random(5);
  const std::vector<Vec2f> shape = StarPolygon(random, 14, 1.0f);
  for (float scale : {10.0f, 0.3f}) {
    SCOPED_TRACE(scale);
    ScratchArena::Reset();
    std::vector<Vec2f> scaled;
    for (const Vec2f& p : shape) scaled.push_back(p * scale);
    const ArenaList<Vec2f> points = Points(scaled);
    PlanarTriangulation store;
    ASSERT_TRUE(BuildPlanarDelaunay(points, store));
    EXPECT_EQ(IsDelaunay(store, 0.0f), scale > 1.0f);
  }
  // The 12-gon of circumradius 1 keeps all its triangles, that of 0.1 does not.
  for (float radius : {1.0f, 0.1f}) {
    ScratchArena::Reset();
    const ArenaList<Vec2f> points = Points(RegularPolygon(12, radius));
    PlanarTriangulation store;
    ASSERT_TRUE(BuildPlanarDelaunay(points, store));
    EXPECT_EQ(store.triangles.num == 10, radius == 1.0f) << radius;
  }
}

TEST_F(PlanarDelaunayTest, PointsInLineWithACornerAreSplitOnItsSide) {
  // Corner 0 lies on the horizontal line through the box centre: (10, 0) falls on
  // the side from that corner to (0, 0), and later points on sides between them.
  const struct {
    const char* name;
    std::vector<Vec2f> points;
    int triangles;
  } cases[] = {
      {"far point first", {{0, 0}, {10, 0}, {1, 0}, {5, 3}, {5, -3}, {8, 2}, {8, -2}}, 6},
      {"line through the centre", {{-4, 0}, {4, 0}, {0, 0}, {2, 0}, {0, 3}, {0, -3}}, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchArena::Reset();
    const ArenaList<Vec2f> points = Points(c.points);
    PlanarTriangulation store;
    ASSERT_TRUE(BuildPlanarDelaunay(points, store));
    EXPECT_EQ(store.triangles.num, c.triangles);
    ExpectConsistentStore(store);
    std::vector<Vec2f> copy(points.begin(), points.end());
    EXPECT_NEAR(TriangleArea(store), ConvexHullArea(copy), 1e-4);
  }
}

TEST_F(PlanarDelaunayTest, PointOnASharedSideSplitsBothTriangles) {
  // The square's corners give two triangles; its centre lies on their diagonal.
  const ArenaList<Vec2f> points = Points({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}});
  PlanarTriangulation store;
  ASSERT_TRUE(BuildPlanarDelaunay(points, store));
  ASSERT_EQ(store.triangles.num, 4);
  for (const PlanarTriangle& t : store.triangles) {
    EXPECT_TRUE(t.v[0] == 4 || t.v[1] == 4 || t.v[2] == 4);
  }
  ExpectConsistentStore(store);
}

TEST_F(PlanarDelaunayTest, PointOffASideBeyondTheSliverAcrossItSplitsItsOwnTriangle) {
  // Side a-b has triangle a b c above it and the sliver b a d below, whose corner
  // d lies almost on the line beyond b. The point is within the side tolerance of
  // a-b near b, above it and above the line d-b too: a split at the side would
  // turn the sliver's piece d b p clockwise. Points 0 to 2 stand for the
  // super-triangle's corners, as in the build.
  PlanarTriangulation store;
  for (Vec2f p : {Vec2f(-100, -100), Vec2f(100, -100), Vec2f(0, 100)}) store.AppendPoint(p);
  const int a = 3, b = 4, c = 5, d = 6;
  for (Vec2f p : {Vec2f(0, 0), Vec2f(1, 0), Vec2f(0.5f, 1), Vec2f(2, -0.00002f)}) store.AppendPoint(p);
  store.AddTriangle(a, b, c);
  const int sliver = store.AddTriangle(b, a, d);
  const Vec2f p(0.97f, 0.00005f);
  ASSERT_TRUE(PointOnSegment(store.points[a], store.points[b], p, kSplitOnSideTolerance).onSegment);
  ASSERT_TRUE(InsertPlanarPoints(Points({p}), store));
  ASSERT_EQ(store.points.num, 8);
  // The sliver stays as it was; a b c is split in three around the point.
  const PlanarTriangle& kept = store.triangles[sliver];
  EXPECT_TRUE(kept.alive);
  EXPECT_EQ(std::vector<int>(kept.v, kept.v + 3), (std::vector<int>{b, a, d}));
  EXPECT_EQ(AliveCount(store), 4);
  ExpectConsistentStore(store);
}

TEST_F(PlanarDelaunayTest, SplitOfAOneSidedSideStillAppendsThePoint) {
  PlanarTriangulation store;
  store.AppendPoint({0, 0});
  store.AppendPoint({10, 0});
  store.AppendPoint({5, 5});
  store.AddTriangle(0, 1, 2);
  const PlanarSplit split = SplitPlanarEdge(store, store.FindEdge(0, 1), {5, 0});
  EXPECT_TRUE(split.pointAdded);
  EXPECT_EQ(store.points.num, 4);
  EXPECT_EQ(split.slots[1], -1);
  EXPECT_EQ(split.slots[3], -1);
  EXPECT_EQ(AliveCount(store), 2);
  const PlanarTriangle& first = store.triangles[split.slots[0]];
  EXPECT_EQ(std::vector<int>(first.v, first.v + 3), (std::vector<int>{2, 0, 3}));
  ExpectConsistentStore(store);
}

TEST_F(PlanarDelaunayTest, FlipNeedsAStrictlyConvexQuadrilateral) {
  PlanarTriangulation store;
  for (Vec2f p : {Vec2f(0, 0), Vec2f(4, 0), Vec2f(2, 3), Vec2f(2, 1)}) store.AppendPoint(p);
  // Dart 0-1-2 with 3 inside: the triangles on side 0-3 form a non-convex pair.
  const int t1 = store.AddTriangle(0, 3, 2);
  const int t2 = store.AddTriangle(0, 1, 3);
  EXPECT_FALSE(FlipPlanarEdge(store, t1, t2).flipped);
  EXPECT_TRUE(store.triangles[t1].alive && store.triangles[t2].alive);

  PlanarTriangulation convex;
  for (Vec2f p : {Vec2f(0, 0), Vec2f(4, 0), Vec2f(4, 4), Vec2f(0, 4)}) convex.AppendPoint(p);
  const int a = convex.AddTriangle(0, 1, 2);
  const int b = convex.AddTriangle(0, 2, 3);
  const PlanarFlip flip = FlipPlanarEdge(convex, a, b);
  ASSERT_TRUE(flip.flipped);
  EXPECT_GE(convex.FindEdge(1, 3), 0);
  EXPECT_EQ(convex.NeighbourAcross(flip.first, convex.EdgeSlot(flip.first, convex.FindEdge(1, 3))), flip.second);
  ExpectConsistentStore(convex);
}

TEST_F(PlanarDelaunayTest, RandomPointSetsGiveConsistentDeterministicTriangulations) {
  std::mt19937 random(99);
  std::uniform_real_distribution<float> coordinate(0.0f, 50.0f);
  for (int round = 0; round < 20; ++round) {
    ScratchArena::Reset();
    ArenaList<Vec2f> points(16);
    for (int i = 0; i < 60; ++i) points.Append(Vec2f(coordinate(random), coordinate(random)));
    PlanarTriangulation first, second;
    ASSERT_TRUE(BuildPlanarDelaunay(points, first));
    ASSERT_TRUE(BuildPlanarDelaunay(points, second));
    ExpectConsistentStore(first);
    EXPECT_TRUE(IsDelaunay(first, kFlipInCircleThreshold));
    ASSERT_EQ(first.triangles.num, second.triangles.num);
    for (int t = 0; t < first.triangles.num; ++t) {
      EXPECT_EQ(std::vector<int>(first.triangles[t].v, first.triangles[t].v + 3),
                std::vector<int>(second.triangles[t].v, second.triangles[t].v + 3));
    }
    // The triangles cover the convex hull exactly.
    std::vector<Vec2f> sorted(points.begin(), points.end());
    EXPECT_NEAR(TriangleArea(first), ConvexHullArea(sorted), 1e-4);
  }
}

}  // namespace
