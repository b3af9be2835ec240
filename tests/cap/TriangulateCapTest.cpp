#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "CapTestSupport.h"
#include "RandomPolygons.h"
#include "cap/Cap.h"
#include "cap/CapCheck.h"
#include "cap/ConstrainedDelaunay.h"

namespace {

using namespace cap_test;

class TriangulateCapTest : public ArenaTest {
 protected:
  std::vector<int> Cap(const std::vector<Vec2f>& rim) {
    const ArenaList<Vec2f> points = Points(rim);
    const ArenaList<int> segments = Loop(static_cast<int>(rim.size()));
    ArenaList<int> triangles(16);
    TriangulateCap(points, segments, triangles);
    last = CheckCap(points, segments, triangles);
    return ToVector(triangles);
  }
  CapCheckReport last;
};

TEST_F(TriangulateCapTest, NamedRims) {
  const struct {
    const char* name;
    std::vector<Vec2f> rim;
    int triangles;
    bool exact;
  } cases[] = {
      {"triangle", {{0, 0}, {10, 0}, {5, 3}}, 1, true},
      {"flat triangle", {{0, 0}, {10, 0}, {5, 1}}, 1, true},
      {"collinear", {{0, 0}, {5, 0}, {10, 0}}, 0, false},
      {"unit square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 2, true},
      {"L shape", {{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 6}, {0, 6}}, 4, true},
      {"notch along the base", {{0, 0}, {10, 0}, {10, 10}, {5, 1}, {0, 10}}, 3, true},
      {"comb", {{0, 0}, {9, 0}, {9, 5}, {8, 5}, {8, 1}, {5, 1}, {5, 5}, {4, 5}, {4, 1}, {1, 1}, {1, 5}, {0, 5}}, 10,
       true},
      // Rims a fracture cut left open: a tenth of a unit across, far from the
      // origin, with in-circle values far below the flip threshold.
      {"small triangle of a cut", {{-1.22049654f, 5.54842567f}, {-1.09746087f, 5.54842567f}, {-1.17429101f, 5.46761656f}},
       1, true},
      {"small quadrilateral of a cut",
       {{0.136336237f, 6.83818769f}, {0.258887202f, 6.83818769f}, {0.304267615f, 6.99181032f}, {0.240019202f, 6.93303633f}},
       2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchArena::Reset();
    const std::vector<int> triangles = Cap(c.rim);
    EXPECT_EQ(static_cast<int>(triangles.size()), 3 * c.triangles);
    EXPECT_EQ(last.ExactCover(), c.exact);
    if (c.exact) {
      EXPECT_NEAR(last.area, std::abs(PolygonArea(c.rim)), 1e-4);
    }
  }
}

TEST_F(TriangulateCapTest, NotchAlongTheBaseKeepsItsFlatTriangle) {
  const std::vector<int> triangles = Cap({{0, 0}, {10, 0}, {10, 10}, {5, 1}, {0, 10}});
  ASSERT_EQ(triangles.size(), 9u);
  std::vector<std::vector<int>> sorted;
  for (size_t i = 0; i < 9; i += 3) {
    std::vector<int> t(triangles.begin() + i, triangles.begin() + i + 3);
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    sorted.push_back(t);
  }
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::vector<int>>{{0, 1, 3}, {0, 3, 4}, {1, 2, 3}}));
}

TEST_F(TriangulateCapTest, RegularPolygonsOfCircumradiusOneGiveKMinusTwo) {
  for (int k = 3; k <= 60; ++k) {
    SCOPED_TRACE(k);
    ScratchArena::Reset();
    const std::vector<Vec2f> rim = RegularPolygon(k, 1.0f);
    EXPECT_EQ(static_cast<int>(Cap(rim).size()), 3 * (k - 2));
    EXPECT_TRUE(last.ExactCover());
  }
}

// Small caps are triangulated on their points scaled up by a power of two, so a
// rim and its copies scaled down by powers of two give the very same triangles,
// however small the copy (the rims here span 8 to 16 units, where no scaling
// happens).
TEST_F(TriangulateCapTest, SmallRimsGiveTheCapOfTheirScaledUpCopy) {
  std::mt19937 random(4242);
  const std::vector<std::vector<Vec2f>> rims = {
      RegularPolygon(12, 5.0f), RegularPolygon(7, 3.5f, {40.0f, -12.5f}), StarPolygon(random, 24, 5.0f),
      {{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 6}, {0, 6}}, UntangledPolygon(random, 20, 9.0f)};
  for (size_t r = 0; r < rims.size(); ++r) {
    ScratchArena::Reset();
    const std::vector<int> reference = Cap(rims[r]);
    ASSERT_TRUE(last.ExactCover()) << "rim " << r;
    for (const int exponent : {-1, -3, -6, -10, -16}) {
      SCOPED_TRACE("rim " + std::to_string(r) + " scaled by 2^" + std::to_string(exponent));
      std::vector<Vec2f> small;
      for (const Vec2f& p : rims[r]) small.emplace_back(std::ldexp(p.x, exponent), std::ldexp(p.y, exponent));
      ScratchArena::Reset();
      EXPECT_EQ(Cap(small), reference);
      EXPECT_TRUE(last.ExactCover());
    }
  }
}

TEST_F(TriangulateCapTest, NestedRimsLeaveTheInnerHoleOpen) {
  std::vector<Vec2f> rims = RegularPolygon(8, 10.0f);
  const std::vector<Vec2f> inner = RegularPolygon(6, 4.0f, {0.5f, 0.3f});
  rims.insert(rims.end(), inner.begin(), inner.end());
  const ArenaList<Vec2f> points = Points(rims);
  ArenaList<int> segments = Loop(8);
  AppendLoop(segments, 8, 6);
  ArenaList<int> triangles(16);
  TriangulateCap(points, segments, triangles);
  const CapCheckReport report = CheckCap(points, segments, triangles);
  EXPECT_TRUE(report.ExactCover());
  EXPECT_NEAR(report.area, PolygonArea(RegularPolygon(8, 10.0f)) - PolygonArea(inner), 1e-3);
  EXPECT_EQ(report.triangleCount, 8 + 6);  // an annulus of 14 points
}

TEST_F(TriangulateCapTest, OutputContract) {
  const ArenaList<Vec2f> square = Points({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {9, 9}});
  const struct {
    const char* name;
    std::vector<int> segments;
    int triangles;
  } cases[] = {
      {"closed loop", {0, 1, 1, 2, 2, 3, 3, 0}, 2},
      {"two segments only", {0, 1, 1, 2}, 0},
      {"ignored pairs among the loop", {0, 1, 1, 1, 1, 2, -1, 3, 2, 3, 3, 0, 7, 2}, 2},
      {"unpaired last entry", {0, 1, 1, 2, 2, 3, 3, 0, 2}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchArena::Reset();
    const ArenaList<Vec2f> points = Points(std::vector<Vec2f>(square.begin(), square.end()));
    const ArenaList<int> segments = Ints(c.segments);
    ArenaList<int> triangles = Ints({42, 43});
    TriangulateCap(points, segments, triangles);
    ASSERT_EQ(triangles.num, 2 + 3 * c.triangles);
    EXPECT_EQ(triangles[0], 42);
    EXPECT_EQ(triangles[1], 43);
    EXPECT_EQ(CheckCap(points, segments, triangles, 2).notCounterClockwise, 0);
  }
  ArenaList<int> triangles(16);
  TriangulateCap(Points({{0, 0}, {1, 0}}), Ints({0, 1, 1, 0, 0, 1}), triangles);
  EXPECT_EQ(triangles.num, 0);
}

TEST_F(TriangulateCapTest, OpenRimKeepsWhatTheVoteKeeps) {
  // The square without its left side: for both triangles only the ray towards
  // -x meets no segment, so both win the vote 3 to 1.
  const ArenaList<Vec2f> points = Points({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  ArenaList<int> triangles(16);
  TriangulateCap(points, Ints({0, 1, 1, 2, 2, 3}), triangles);
  EXPECT_EQ(triangles.num, 6);
}

TEST_F(TriangulateCapTest, ArenaExhaustionAppendsNothing) {
  std::mt19937 random(3);
  const std::vector<Vec2f> rim = StarPolygon(random, 40, 20.0f);
  std::vector<int> expected;
  {
    ArenaList<int> full(16);
    TriangulateCap(Points(rim), Loop(40), full);
    expected = ToVector(full);
  }
  ASSERT_EQ(expected.size(), 3u * 38);
  bool sawEmpty = false, sawWhole = false;
  // Capacities from too little to plenty: the cap is either whole or absent.
  for (int capacity = 2048; capacity < 400000; capacity += 2500) {
    ASSERT_TRUE(ScratchArena::Open(capacity));
    const ArenaList<Vec2f> points = Points(rim);
    const ArenaList<int> segments = Loop(40);
    ArenaList<int> triangles(16);
    ASSERT_FALSE(ScratchArena::Exhausted()) << "the inputs themselves must fit";
    TriangulateCap(points, segments, triangles);
    if (triangles.num == 0) {
      sawEmpty = true;
      EXPECT_TRUE(ScratchArena::Exhausted());
    } else {
      sawWhole = true;
      EXPECT_EQ(ToVector(triangles), expected);
    }
  }
  EXPECT_TRUE(sawEmpty);
  EXPECT_TRUE(sawWhole);
}

TEST_F(TriangulateCapTest, EdgeIndexGivesTheResultsOfTheLiteralScans) {
  std::mt19937 random(11);
  for (int round = 0; round < 12; ++round) {
    ScratchArena::Reset();
    const int n = 10 + 20 * round;
    const std::vector<Vec2f> rim = round % 2 ? StarPolygon(random, n, 40.0f) : UntangledPolygon(random, n, 80.0f);
    const ArenaList<Vec2f> points = Points(rim);
    const ArenaList<int> segments = Loop(n);
    PlanarTriangulation indexed, literal;
    literal.literalScans = true;
    ASSERT_EQ(BuildConstrainedDelaunay(points, segments, indexed), BuildConstrainedDelaunay(points, segments, literal));
    ASSERT_EQ(indexed.triangles.num, literal.triangles.num);
    ASSERT_EQ(indexed.edges.num, literal.edges.num);
    for (int t = 0; t < indexed.triangles.num; ++t) {
      const PlanarTriangle& a = indexed.triangles[t];
      const PlanarTriangle& b = literal.triangles[t];
      EXPECT_EQ(a.alive, b.alive);
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(a.v[k], b.v[k]);
        EXPECT_EQ(a.e[k], b.e[k]);
      }
    }
    for (int i = 0; i < indexed.edges.num; ++i) {
      const PlanarEdge& a = indexed.edges[i];
      const PlanarEdge& b = literal.edges[i];
      EXPECT_TRUE(a.from == b.from && a.to == b.to && a.left == b.left && a.right == b.right) << "record " << i;
    }
    ExpectConsistentStore(indexed);
  }
}

}  // namespace
