#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "CapTestSupport.h"
#include "RandomPolygons.h"
#include "cap/ConstrainedDelaunay.h"
#include "cap/PlanarDelaunay.h"

namespace {

using namespace cap_test;

class ConstrainedDelaunayTest : public ArenaTest {
 protected:
  // The Delaunay triangulation of `points` with vertexTriangles built.
  void Build(const std::vector<Vec2f>& points) {
    input = Points(points);
    ASSERT_TRUE(BuildPlanarDelaunay(input, store));
    ASSERT_TRUE(store.BuildVertexTriangles());
  }
  // Whether some alive triangle has p-q as a side.
  bool Joined(int p, int q) const {
    const int record = store.FindEdge(p, q);
    return record >= 0 && (store.edges[record].left >= 0 || store.edges[record].right >= 0);
  }
  ArenaList<Vec2f> input;
  PlanarTriangulation store;
};

TEST_F(ConstrainedDelaunayTest, SideAlreadyPresentChangesNothing) {
  Build({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  ArenaList<int> left(16), right(16);
  int resume = 0;
  EXPECT_EQ(InsertConstraint(store, 0, 1, left, right, resume), 1);
  EXPECT_EQ(left.num + right.num, 0);
  EXPECT_EQ(resume, -1);
  EXPECT_EQ(store.freeTriangles.num, 0);
  EXPECT_EQ(InsertConstraint(store, 0, 9, left, right, resume), 0);  // no such point
}

TEST_F(ConstrainedDelaunayTest, CrossedTrianglesAreReplacedAlongTheSegment) {
  // A wide hexagon-like fan: Delaunay joins the upper and lower points across the
  // middle, so the long horizontal segment 0-1 crosses several sides.
  Build({{0, 0}, {12, 0}, {3, 1}, {6, 1.2f}, {9, 1}, {4, -1}, {8, -1.1f}});
  ASSERT_FALSE(Joined(0, 1));
  ArenaList<int> left(16), right(16);
  int resume = 0;
  const int removed = InsertConstraint(store, 0, 1, left, right, resume);
  EXPECT_GT(removed, 1);
  EXPECT_EQ(resume, -1);
  ASSERT_GE(left.num, 3);
  ASSERT_GE(right.num, 3);
  // Each list runs counter-clockwise from one end of the segment to the other.
  for (const ArenaList<int>* list : {&left, &right}) {
    const int first = (*list)[0], last = (*list)[list->num - 1];
    EXPECT_TRUE((first == 0 && last == 1) || (first == 1 && last == 0));
    EXPECT_GT(Orient2D(input[first], input[(*list)[1]], input[last]), 0.0f);
  }
  ASSERT_TRUE(TriangulatePseudoPolygon(store, left));
  ASSERT_TRUE(TriangulatePseudoPolygon(store, right));
  EXPECT_TRUE(Joined(0, 1));
  ExpectConsistentStore(store);
}

TEST_F(ConstrainedDelaunayTest, SegmentThroughAPointIsEnforcedPieceByPiece) {
  const struct {
    const char* name;
    std::vector<Vec2f> points;
    int resumeFrom;  // of the first insertion call
  } cases[] = {
      // 0-2 is a side of the triangulation and 2 lies on segment 0-1: the
      // insertion continues from 2.
      {"point joined to the start", {{0, 0}, {10, 0}, {1, 0}, {5, 3}, {5, -3}, {8, 2}, {8, -2}}, -1},
      // The walk from 0 meets 2 on the segment while 2-1 is already a side: both
      // pseudo-polygons must close at 2.
      {"point met on the way, rest already a side",
       {{0, 0}, {10, 0}, {9, 0}, {4, 0.6f}, {4, -0.6f}, {9.5f, 3}, {9.5f, -3}},
       2},
      {"point met on the way",
       {{0, 0}, {10, 0}, {5, 0}, {2.5f, 0.4f}, {2.5f, -0.4f}, {7.5f, 0.4f}, {7.5f, -0.4f}, {5, 4}, {5, -4}},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchArena::Reset();
    store = PlanarTriangulation();
    Build(c.points);
    {
      PlanarTriangulation probe;
      ASSERT_TRUE(BuildPlanarDelaunay(input, probe));
      ASSERT_TRUE(probe.BuildVertexTriangles());
      ArenaList<int> left(16), right(16);
      int resume = 0;
      ASSERT_GT(InsertConstraint(probe, 0, 1, left, right, resume), 1);
      EXPECT_EQ(resume, c.resumeFrom);
      const int end = c.resumeFrom >= 0 ? c.resumeFrom : 1;
      for (const ArenaList<int>* list : {&left, &right}) {
        const int first = (*list)[0], last = (*list)[list->num - 1];
        EXPECT_TRUE((first == end && (last == 0 || last == 2)) || (last == end && (first == 0 || first == 2)));
      }
    }
    const ArenaList<int> segments = Ints({0, 1});
    PlanarTriangulation built;
    ASSERT_TRUE(BuildConstrainedDelaunay(input, segments, built));
    ExpectConsistentStore(built);
    const int first = built.FindEdge(0, 2), second = built.FindEdge(2, 1);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_TRUE(built.edges[first].left >= 0 && built.edges[first].right >= 0);
    EXPECT_TRUE(built.edges[second].left >= 0 && built.edges[second].right >= 0);
    double area = 0.0;
    for (const PlanarTriangle& t : built.triangles) {
      if (t.alive) area += 0.5 * Orient2D(input[t.v[0]], input[t.v[1]], input[t.v[2]]);
    }
    double before = 0.0;
    for (const PlanarTriangle& t : store.triangles) {
      if (t.alive) before += 0.5 * Orient2D(input[t.v[0]], input[t.v[1]], input[t.v[2]]);
    }
    EXPECT_NEAR(area, before, 1e-4);
  }
}

TEST_F(ConstrainedDelaunayTest, SegmentLeavingTheTriangulationIsNotEnforced) {
  // Only triangle (0, 2, 1) exists; segment 0-3 leaves it through side 2-1.
  for (Vec2f p : {Vec2f(0, 0), Vec2f(2, 1), Vec2f(2, -1), Vec2f(4, 0)}) store.AppendPoint(p);
  const int only = store.AddTriangle(0, 2, 1);
  ASSERT_TRUE(store.BuildVertexTriangles());
  ArenaList<int> left(16), right(16);
  int resume = 0;
  EXPECT_EQ(InsertConstraint(store, 0, 3, left, right, resume), 0);
  EXPECT_TRUE(store.triangles[only].alive);
  EXPECT_EQ(store.freeTriangles.num, 0);
}

TEST_F(ConstrainedDelaunayTest, PseudoPolygonTriangulation) {
  for (Vec2f p : {Vec2f(0, 0), Vec2f(10, 0), Vec2f(5, 0.001f), Vec2f(8, 3), Vec2f(5, 4), Vec2f(2, 3)}) {
    store.AppendPoint(p);
  }
  EXPECT_FALSE(TriangulatePseudoPolygon(store, Ints({0, 1})));
  // Base 0-1 (from the last entry back to the first), apexes 3, 4, 5 above it.
  ASSERT_TRUE(TriangulatePseudoPolygon(store, Ints({1, 3, 4, 5, 0})));
  EXPECT_EQ(AliveCount(store), 3);
  // Its triangles have empty circles: none holds another entry.
  for (const PlanarTriangle& t : store.triangles) {
    for (int p : {0, 1, 3, 4, 5}) {
      EXPECT_LE(InCircle(store.points[t.v[0]], store.points[t.v[1]], store.points[t.v[2]], store.points[p]), 1e-3f);
    }
  }
  // An apex on the base gets no flat triangle; the two halves are still filled.
  PlanarTriangulation flat;
  for (int i = 0; i < store.points.num; ++i) flat.AppendPoint(store.points[i]);
  ASSERT_TRUE(TriangulatePseudoPolygon(flat, Ints({1, 3, 2, 5, 0})));
  for (const PlanarTriangle& t : flat.triangles) {
    EXPECT_FALSE(t.v[0] == 1 && t.v[1] == 2 && t.v[2] == 0) << "flat triangle on the base";
    EXPECT_GT(Orient2D(flat.points[t.v[0]], flat.points[t.v[1]], flat.points[t.v[2]]), 0.0f);
  }
  EXPECT_EQ(AliveCount(flat), 2);
}

TEST_F(ConstrainedDelaunayTest, RayVote) {
  ArenaList<Vec2f> points = Points({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {4, 4}, {6, 4}, {6, 6}, {4, 6}});
  ArenaList<int> square = Loop(4);
  ArenaList<int> ring = Loop(4);
  AppendLoop(ring, 4, 4);
  const struct {
    const char* name;
    const ArenaList<int>* segments;
    Vec2f c;
    bool outside;
  } cases[] = {
      {"inside the square", &square, {3, 2}, false},
      {"outside the square", &square, {12, 5}, true},
      // Rays along y = 5 and x = 5 pass through no vertex; these pass through 4 and 6.
      {"on the lines of the hole's vertices", &ring, {4, 2}, false},
      {"inside the hole", &ring, {5, 5}, true},
      {"in the ring", &ring, {2, 5}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsOutsideByRays(c.c, 30.0f, *c.segments, points), c.outside);
    VoteIndex index;
    ASSERT_TRUE(BuildVoteIndex(*c.segments, points, index));
    EXPECT_EQ(IsOutsideByVote(c.c, 30.0f, index), c.outside);
  }
  // Two segments crossing only the +x and the +y rays: 2 inside votes, 2 outside.
  ArenaList<Vec2f> tie = Points({{0, 0}, {2, -1}, {2, 1}, {-1, 2}, {1, 2}});
  EXPECT_TRUE(IsOutsideByRays({0, 0}, 10.0f, Ints({1, 2, 3, 4}), tie));
}

// The banded vote against the literal four-ray loop, at sample points that
// include every vertex, points on the lines through the vertices, centroids of
// random triples and points beyond the rim's box, on star polygons whose segment
// list also holds ignored entries (a -1 end, equal ends, an end past the points)
// and a chord; rays of finite and of infinite length (whose ends are NaN across
// the ray) and of a length too short to move their end; and once with a
// non-finite point, which leaves the index unbanded.
TEST_F(ConstrainedDelaunayTest, BandedVoteMatchesFourRayLoop) {
  std::mt19937 random(7);
  const float infinite = std::numeric_limits<float>::infinity();
  for (int polygon = 0; polygon < 21; ++polygon) {
    std::vector<Vec2f> star = StarPolygon(random, 5 + polygon, 1.0f + 0.5f * static_cast<float>(polygon));
    const int n = static_cast<int>(star.size());
    if (polygon == 20) star[2].x = infinite;
    ArenaList<Vec2f> points = Points(star);
    ArenaList<int> segments = Loop(n);
    for (const int end : {-1, 3, 2, 2, 0, n + 4, 1, 3}) segments.Append(end);
    VoteIndex index;
    ASSERT_TRUE(BuildVoteIndex(segments, points, index));
    ASSERT_EQ(index.segments.num, n + 1);
    ASSERT_EQ(index.banded, polygon != 20);
    std::uniform_int_distribution<int> pick(0, n - 1);
    std::vector<VotePoint> samples;
    for (const Vec2f& p : star) samples.emplace_back(p);
    for (int k = 0; k < 200; ++k) {
      const Vec2f &a = star[pick(random)], &b = star[pick(random)], &c = star[pick(random)];
      samples.emplace_back((static_cast<double>(a.x) + b.x + c.x) / 3.0, (static_cast<double>(a.y) + b.y + c.y) / 3.0);
      samples.emplace_back(a.x, (static_cast<double>(b.y) + c.y) / 2.0);
      samples.emplace_back((static_cast<double>(b.x) + c.x) / 2.0, a.y);
      samples.emplace_back(a.x + 100.0, b.y);
      samples.emplace_back(a.x, b.y - 100.0);
      samples.emplace_back(a.x, 1.0);
      samples.emplace_back(1.0, b.y);
    }
    // 1e-30 is lost when added to a coordinate: every ray ends at its start;
    // 2^-53 is lost when added to 1 but not when taken from it, so at y = 1 the
    // +y ray ends at its start and the -y ray does not.
    for (const float length : {40.0f, infinite, 1e-30f, 0x1p-53f}) {
      int outside = 0;
      for (const VotePoint& c : samples) {
        const bool literal = IsOutsideByRays(c, length, segments, points);
        ASSERT_EQ(IsOutsideByVote(c, length, index), literal)
            << "polygon " << polygon << ", length " << length << " at " << c.x << ", " << c.y;
        outside += literal ? 1 : 0;
      }
      EXPECT_GT(outside, 0);
      if (polygon != 20 && length == 40.0f) {
        EXPECT_LT(outside, static_cast<int>(samples.size()));
      }
    }
  }
}

TEST_F(ConstrainedDelaunayTest, RayThroughSharedEndPointCountsOnce) {
  // The +x ray from (0, 0) passes through vertex (2, 0) shared by two segments.
  const Vec2f c(0, 0), end(10, 0);
  const struct {
    const char* name;
    Vec2f p, q, r;
    int crossings;
  } cases[] = {
      {"passing through", {2, -1}, {2, 0}, {3, 1}, 1},
      {"touching from above", {1, 1}, {2, 0}, {3, 1}, 2},
      {"touching from below", {1, -1}, {2, 0}, {3, -1}, 0},
      {"running along the ray", {2, 0}, {4, 0}, {5, 1}, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const int crossings = (RayCrossesSegment(c, end, k.p, k.q) ? 1 : 0) + (RayCrossesSegment(c, end, k.q, k.r) ? 1 : 0);
    EXPECT_EQ(crossings, k.crossings);
  }
}

}  // namespace
