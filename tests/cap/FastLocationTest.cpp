// The walk of point location and the cap's other fast paths against the plain
// scans: the same answers on the same stores and the same caps, also where
// points lie on sides, on corners, on collinear runs and near each other.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "CapTestSupport.h"
#include "RandomPolygons.h"
#include "cap/Cap.h"
#include "cap/ConstrainedDelaunay.h"
#include "cap/PlanarDelaunay.h"
#include "cap/PlanarTriangulation.h"

namespace {

using namespace cap_test;

// Point sets that make location ties and near-degenerate triangles.
enum class Family { kStar, kUntangled, kSquareRuns, kGrid, kNearChords, kClusters, kTinyScale, kFarFromOrigin };

std::vector<Vec2f> MakePoints(Family family, std::mt19937& random, int n) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<Vec2f> points;
  switch (family) {
    case Family::kStar:
      return StarPolygon(random, n, 40.0f);
    case Family::kUntangled:
      return UntangledPolygon(random, n, 80.0f);
    case Family::kSquareRuns: {
      // A square rim with many exactly collinear points on every side.
      const int side = n / 4 + 1;
      for (int s = 0; s < 4; ++s) {
        for (int i = 0; i < side; ++i) {
          const float t = static_cast<float>(i) / side * 8.0f;
          const Vec2f corners[4] = {{t, 0}, {8, t}, {8 - t, 8}, {0, 8 - t}};
          points.push_back(corners[s]);
        }
      }
      return points;
    }
    case Family::kGrid: {
      // Co-circular quadruples everywhere and points exactly on sides.
      const int side = static_cast<int>(std::sqrt(static_cast<double>(n))) + 1;
      for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) points.emplace_back(0.5f * i, 0.5f * j);
      }
      std::shuffle(points.begin(), points.end(), random);
      return points;
    }
    case Family::kNearChords: {
      // Rim runs whose middle points lie within the split tolerance of the chord.
      for (int i = 0; i < n; ++i) {
        const double angle = 2.0 * 3.14159265358979323846 * (i / 3) / (n / 3 + 1);
        const double wobble = (i % 3 == 1 ? 1.0 : 0.0) * (unit(random) - 0.5) * 2e-4;
        const double along = (i % 3) * 0.5;
        points.emplace_back(static_cast<float>(10.0 * std::cos(angle) - along * std::sin(angle) + wobble),
                            static_cast<float>(10.0 * std::sin(angle) + along * std::cos(angle)));
      }
      return points;
    }
    case Family::kClusters:
      // Pairs a few float steps apart: slivers and nearly coincident corners.
      for (int i = 0; i < n; i += 2) {
        const Vec2f p(20.0f * unit(random), 20.0f * unit(random));
        points.push_back(p);
        points.emplace_back(std::nextafter(std::nextafter(p.x, 100.0f), 100.0f), p.y);
      }
      return points;
    case Family::kTinyScale:
      for (int i = 0; i < n; ++i) points.emplace_back(1e-6f * unit(random), 1e-6f * unit(random));
      return points;
    case Family::kFarFromOrigin:
      for (int i = 0; i < n; ++i) points.emplace_back(5000.0f + 2.0f * unit(random), -3000.0f + 2.0f * unit(random));
      return points;
  }
  return points;
}

constexpr Family kFamilies[] = {Family::kStar,       Family::kUntangled, Family::kSquareRuns, Family::kGrid,
                                Family::kNearChords, Family::kClusters,  Family::kTinyScale,  Family::kFarFromOrigin};

// Query points for a built store: every point, side midpoints, points along
// sides, float neighbours of the corners and random points in the box.
std::vector<Vec2f> Queries(const PlanarTriangulation& store, std::mt19937& random) {
  std::vector<Vec2f> queries;
  for (const Vec2f& p : store.points) {
    queries.push_back(p);
    queries.emplace_back(std::nextafter(p.x, INFINITY), p.y);
    queries.emplace_back(p.x, std::nextafter(p.y, -INFINITY));
  }
  for (const PlanarEdge& edge : store.edges) {
    const Vec2f& a = store.points[edge.from];
    const Vec2f& b = store.points[edge.to];
    for (float t : {0.5f, 0.25f, 1e-3f}) queries.emplace_back(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
  }
  float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
  for (int i = 3; i < store.points.num; ++i) {
    lo[0] = std::fmin(lo[0], store.points[i].x);
    hi[0] = std::fmax(hi[0], store.points[i].x);
    lo[1] = std::fmin(lo[1], store.points[i].y);
    hi[1] = std::fmax(hi[1], store.points[i].y);
  }
  std::uniform_real_distribution<float> x(lo[0], hi[0]), y(lo[1], hi[1]);
  for (int i = 0; i < 200; ++i) queries.emplace_back(x(random), y(random));
  return queries;
}

// The super-triangle of BuildPlanarDelaunay, made by hand so that the store can
// be queried before the corners are removed.
void AppendCorners(const std::vector<Vec2f>& points, PlanarTriangulation& store) {
  float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
  for (const Vec2f& p : points) {
    lo[0] = std::fmin(lo[0], p.x);
    hi[0] = std::fmax(hi[0], p.x);
    lo[1] = std::fmin(lo[1], p.y);
    hi[1] = std::fmax(hi[1], p.y);
  }
  const double cx = 0.5 * (lo[0] + hi[0]), cy = 0.5 * (lo[1] + hi[1]);
  const double r = SuperTriangleRadius(std::hypot(hi[0] - cx, hi[1] - cy));
  for (int k = 0; k < 3; ++k) {
    const double angle = 2.0 * 3.14159265358979323846 * k / 3.0;
    store.AppendPoint(Vec2f(static_cast<float>(cx + r * std::cos(angle)), static_cast<float>(cy + r * std::sin(angle))));
  }
  store.AddTriangle(0, 1, 2);
}

class FastLocationTest : public ArenaTest {};

TEST_F(FastLocationTest, WalkFindsTheSlotTheScanFinds) {
  std::mt19937 random(5);
  int64_t walked = 0, queried = 0;
  for (const Family family : kFamilies) {
    for (const int n : {12, 60, 240}) {
      SCOPED_TRACE("family " + std::to_string(static_cast<int>(family)) + " n=" + std::to_string(n));
      ScratchArena::Reset();
      const std::vector<Vec2f> points = MakePoints(family, random, n);
      // Stores after a prefix of the points: each state of the build is queried.
      for (const size_t prefix : {points.size() / 3, points.size()}) {
        PlanarTriangulation store;
        const std::vector<Vec2f> inserted(points.begin(), points.begin() + static_cast<long>(prefix));
        AppendCorners(points, store);
        if (!InsertPlanarPoints(Points(inserted), store)) continue;
        for (const Vec2f& q : Queries(store, random)) {
          const int scansBefore = store.locationScans;
          ASSERT_EQ(store.LocateTriangle(q), store.LocateTriangleByScan(q)) << q.x << ", " << q.y;
          walked += store.locationScans == scansBefore ? 1 : 0;
          ++queried;
        }
      }
    }
  }
  // Most answers come from the walk, not from the scan it falls back on.
  EXPECT_GT(walked, queried * 9 / 10);
}

TEST_F(FastLocationTest, StoresThatDoNotTileTheFirstTriangleAreScanned) {
  // Two separate triangles, one overlapping the other: no walk could find the
  // lower slot from the upper one, so location must not be tracked.
  PlanarTriangulation store;
  for (Vec2f p : {Vec2f(0, 0), Vec2f(4, 0), Vec2f(0, 4), Vec2f(1, 1), Vec2f(5, 1), Vec2f(1, 5)}) store.AppendPoint(p);
  store.AddTriangle(3, 4, 5);
  store.AddTriangle(0, 1, 2);
  EXPECT_FALSE(store.TrackLocation(1e-3));
  EXPECT_EQ(store.LocateTriangle({1.5f, 1.5f}), 0);

  // One triangle tracked, then a second one laid over it by hand: the boundary
  // no longer is the first triangle's, and the scan answers.
  PlanarTriangulation tracked;
  for (Vec2f p : {Vec2f(0, 0), Vec2f(4, 0), Vec2f(0, 4), Vec2f(1, 1), Vec2f(5, 1), Vec2f(1, 5)}) tracked.AppendPoint(p);
  tracked.AddTriangle(0, 1, 2);
  ASSERT_TRUE(tracked.TrackLocation(1e-3));
  const int over = tracked.AddTriangle(3, 4, 5);
  tracked.DeleteTriangle(0);
  const int below = tracked.AddTriangle(0, 1, 2);
  ASSERT_LT(below, over);
  const int scansBefore = tracked.locationScans;
  EXPECT_EQ(tracked.LocateTriangle({1.5f, 1.5f}), below);
  EXPECT_EQ(tracked.locationScans, scansBefore + 1);
}

TEST_F(FastLocationTest, StoresMatchTheLiteralScansOnNearDegenerateInput) {
  std::mt19937 random(17);
  for (const Family family : kFamilies) {
    for (const int n : {9, 50, 200}) {
      SCOPED_TRACE("family " + std::to_string(static_cast<int>(family)) + " n=" + std::to_string(n));
      ScratchArena::Reset();
      const ArenaList<Vec2f> points = Points(MakePoints(family, random, n));
      const ArenaList<int> segments = Loop(points.num);
      PlanarTriangulation fast, literal;
      literal.literalScans = true;
      ASSERT_EQ(BuildConstrainedDelaunay(points, segments, fast), BuildConstrainedDelaunay(points, segments, literal));
      ASSERT_TRUE(SameStore(fast, literal));
    }
  }
}

TEST_F(FastLocationTest, CapsMatchTheLiteralScans) {
  std::mt19937 random(29);
  for (int round = 0; round < 120; ++round) {
    const Family family = kFamilies[round % 8];
    const int n = 4 + static_cast<int>(random() % 400);
    SCOPED_TRACE("round " + std::to_string(round) + " n=" + std::to_string(n));
    ScratchArena::Reset();
    std::vector<Vec2f> rim = MakePoints(family, random, n);
    ArenaList<Vec2f> points = Points(rim);
    ArenaList<int> segments = Loop(points.num);
    if (round % 3 == 0) {
      // A hole inside the rim as a second loop.
      const std::vector<Vec2f> hole = StarPolygon(random, 3 + n / 5, 2.0f, 0.5f, rim[0]);
      AppendLoop(segments, points.num, static_cast<int>(hole.size()));
      for (auto it = hole.rbegin(); it != hole.rend(); ++it) points.Append(*it);
    }
    ArenaList<int> fast(16), literal(16);
    TriangulateCap(points, segments, fast);
    TriangulateCap(points, segments, literal, true);
    ASSERT_EQ(ToVector(fast), ToVector(literal));
  }
}

}  // namespace
