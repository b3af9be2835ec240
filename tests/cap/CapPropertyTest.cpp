/*
 * Triangulates random polygons, with and without a hole, and checks that the triangles cover
 * exactly the region between the rim loops. Each round draws a scale and a point count, builds the
 * loops and drops them if points come too close to foreign edges. The rest go through
 * TriangulateCap, whose result is judged by CheckCap, by the area expected from the loops and by a
 * centroid test that does not use the triangulation code. Seeds are fixed, and each test also
 * demands a minimum number of rounds that were not dropped.
 */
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

namespace {

using namespace cap_test;

// Winding-number test in double precision against the rim loops.
bool InsideLoops(const Vec2f& p, const std::vector<std::vector<Vec2f>>& loops) {
  // Flips once for each edge crossed to the right of p, so the result is the parity of the
  // crossings over all loops. A point in a hole crosses both rims and ends up outside, whichever
  // way the loops run.
  bool inside = false;
  for (const auto& loop : loops) {
    for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
      const Vec2f& a = loop[i];
      const Vec2f& b = loop[j];
      // An end at exactly p.y counts as not above, so a vertex shared by two edges is not counted
      // twice. Horizontal edges fail the test too, which keeps the division below away from zero.
      if ((a.y > p.y) != (b.y > p.y)) {
        const double x = a.x + (static_cast<double>(p.y) - a.y) * (static_cast<double>(b.x) - a.x) /
                                   (static_cast<double>(b.y) - a.y);
        if (p.x < x) inside = !inside;
      }
    }
  }
  return inside;
}

class CapPropertyTest : public ArenaTest {
 protected:
  // Caps the loops (outer first, then holes) and checks exact cover and area.
  void ExpectExactCap(const std::vector<std::vector<Vec2f>>& loops, const std::string& name) {
    SCOPED_TRACE(name);
    // Must come before the lists are made, since they take their memory from the arena that is
    // emptied here.
    ScratchArena::Reset();
    ArenaList<Vec2f> points(16);
    ArenaList<int> segments(16);
    double area = 0.0;
    for (size_t l = 0; l < loops.size(); ++l) {
      // Reads points.num before this loop's points are appended, when it is still the index of the
      // first of them.
      AppendLoop(segments, points.num, static_cast<int>(loops[l].size()));
      for (const Vec2f& p : loops[l]) points.Append(p);
      // The absolute value makes the direction of a loop irrelevant: the first loop adds its area
      // and later ones subtract theirs.
      area += (l == 0 ? 1.0 : -1.0) * std::abs(PolygonArea(loops[l]));
    }
    ArenaList<int> triangles(16);
    TriangulateCap(points, segments, triangles);
    const CapCheckReport report = CheckCap(points, segments, triangles);
    EXPECT_EQ(report.notCounterClockwise, 0);
    EXPECT_EQ(report.rimSegmentsNotOnBoundary, 0);
    EXPECT_EQ(report.openSides, 0);
    EXPECT_EQ(report.overusedSides, 0);
    // The tolerance is relative: an area of 100 may be off by 0.01.
    EXPECT_NEAR(report.area, area, 1e-4 * area);
    int outside = 0;
    for (int i = 0; i + 2 < triangles.num; i += 3) {
      const Vec2f& a = points[triangles[i]];
      const Vec2f& b = points[triangles[i + 1]];
      const Vec2f& c = points[triangles[i + 2]];
      const Vec2f centroid((a.x + b.x + c.x) / 3.0f, (a.y + b.y + c.y) / 3.0f);
      if (!InsideLoops(centroid, loops)) ++outside;
    }
    EXPECT_EQ(outside, 0);
  }
};

// Points must stay clear of the edges that do not end at them: by a few tenths,
// and by more than the 0.001 relative tolerance that makes a point within that
// distance of a long segment count as lying on it.
bool WellApart(const std::vector<Vec2f>& polygon) {
  double longest = 0.0;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const Vec2f d = polygon[(i + 1) % polygon.size()] - polygon[i];
    longest = std::max(longest, std::sqrt(static_cast<double>(d.x) * d.x + static_cast<double>(d.y) * d.y));
  }
  // The relative part takes over once the longest edge exceeds 150; an edge of 200 demands a
  // clearance of 0.4.
  return Clearance(polygon) >= std::max(0.3, 0.002 * longest);
}

// Point counts are limited by the scale so that edges stay a few tenths long.
int PointCount(std::mt19937& random, float scale) {
  // Scale 5 allows up to 15 points, and from scale 100 on the limit is 300.
  const int most = std::min(300, static_cast<int>(scale * 3.0f));
  return std::uniform_int_distribution<int>(4, std::max(4, most))(random);
}

TEST_F(CapPropertyTest, RandomSimplePolygonsAreCoveredExactly) {
  std::mt19937 random(20240611);
  // Drawing the logarithm evenly makes scales from 5 to 50 as likely as those from 50 to 500.
  std::uniform_real_distribution<float> logScale(std::log(5.0f), std::log(500.0f));
  int tested = 0;
  for (int round = 0; round < 160; ++round) {
    const float scale = std::exp(logScale(random));
    const int n = PointCount(random, scale);
    const bool star = round % 2 == 0;
    const std::vector<Vec2f> polygon = star ? StarPolygon(random, n, scale) : UntangledPolygon(random, n, scale);
    if (!WellApart(polygon)) continue;
    ++tested;
    ExpectExactCap({polygon}, (star ? "star n=" : "untangled n=") + std::to_string(n) + " scale=" + std::to_string(scale));
  }
  // Without this the test could pass with nearly every polygon skipped.
  EXPECT_GT(tested, 80);
}

TEST_F(CapPropertyTest, RandomPolygonsWithHolesCoverTheRingOnly) {
  std::mt19937 random(777);
  std::uniform_real_distribution<float> logScale(std::log(5.0f), std::log(500.0f));
  int tested = 0;
  for (int round = 0; round < 60; ++round) {
    const float scale = std::exp(logScale(random));
    const int n = PointCount(random, scale);
    const std::vector<Vec2f> outer = StarPolygon(random, n, scale, 0.7f);
    const std::vector<Vec2f> inner = StarPolygon(random, std::max(3, n / 3), 0.5f * scale, 0.5f);
    // Reversed so that the hole is listed in the opposite direction to the star it came from.
    std::vector<Vec2f> hole(inner.rbegin(), inner.rend());
    if (!WellApart(outer) || !WellApart(hole) || 0.1f * scale < 0.3f) continue;
    ++tested;
    ExpectExactCap({outer, hole}, "holed n=" + std::to_string(n) + " scale=" + std::to_string(scale));
  }
  EXPECT_GT(tested, 40);
}

}  // namespace
