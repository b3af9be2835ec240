// Shared fixtures of the cap tests: an open scratch arena and builders of point,
// segment and rim lists.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "cap/PlanarPredicates.h"
#include "cap/PlanarTriangulation.h"
#include "core/List.h"
#include "core/ScratchArena.h"
#include "core/Vec.h"

namespace cap_test {

// Gives each test an arena of its own. GoogleTest constructs the fixture before SetUp and destroys
// it after TearDown, so members of derived fixtures exist before the arena opens and outlive its
// closing.
class ArenaTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ScratchArena::Open(64 << 20)); }
  void TearDown() override { ScratchArena::Close(); }
};

// Keeps the order, so an index written in a test names the same point in the list. Needs an open
// arena, as do the builders below.
inline ArenaList<Vec2f> Points(const std::vector<Vec2f>& points) {
  ArenaList<Vec2f> list(16);
  for (const Vec2f& p : points) list.Append(p);
  return list;
}

inline ArenaList<int> Ints(const std::vector<int>& values) {
  ArenaList<int> list(16);
  for (int v : values) list.Append(v);
  return list;
}

// Segments (first, first+1), ..., (first+count-1, first) closing one loop.
inline void AppendLoop(ArenaList<int>& segments, int first, int count) {
  for (int i = 0; i < count; ++i) {
    segments.Append(first + i);
    // The modulo applies to the offset within the loop, not to the index: first = 4 and count = 4
    // give 4-5, 5-6, 6-7 and 7-4.
    segments.Append(first + (i + 1) % count);
  }
}

inline ArenaList<int> Loop(int count) {
  ArenaList<int> segments(16);
  AppendLoop(segments, 0, count);
  return segments;
}

// Regular polygon, counter-clockwise from angle 0.
inline std::vector<Vec2f> RegularPolygon(int k, float radius, Vec2f centre = {}) {
  std::vector<Vec2f> points;
  for (int i = 0; i < k; ++i) {
    // The angle is computed afresh from i in double precision, so rounding does not build up
    // around the polygon. The first point is not repeated at the end.
    const double angle = 2.0 * 3.14159265358979323846 * i / k;
    points.emplace_back(static_cast<float>(centre.x + radius * std::cos(angle)),
                        static_cast<float>(centre.y + radius * std::sin(angle)));
  }
  return points;
}

// Shoelace area of a closed polygon, in double precision.
inline double PolygonArea(const std::vector<Vec2f>& polygon) {
  // Positive for counter-clockwise loops and negative for clockwise ones: the unit square from (0,
  // 0) counter-clockwise sums to 2 and yields 1. Fewer than three points give 0.
  double twice = 0.0;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const Vec2f& a = polygon[i];
    const Vec2f& b = polygon[(i + 1) % polygon.size()];
    twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  return 0.5 * twice;
}

// Checks the store's adjacency invariants: every alive triangle is
// counter-clockwise and linked both ways with the records of its sides, records
// name only alive triangles that use them, and vertexTriangles (when built) lists
// each alive triangle once under each of its points.
inline void ExpectConsistentStore(const PlanarTriangulation& store) {
  for (int t = 0; t < store.triangles.num; ++t) {
    const PlanarTriangle& triangle = store.triangles[t];
    // Removed triangles keep their slot, so dead entries are expected here and their contents are
    // not checked.
    if (!triangle.alive) continue;
    EXPECT_GT(Orient2D(store.points[triangle.v[0]], store.points[triangle.v[1]], store.points[triangle.v[2]]), 0.0f)
        << "slot " << t;
    for (int k = 0; k < 3; ++k) {
      const PlanarEdge& edge = store.edges[EdgeRecordOf(triangle.e[k])];
      const int from = triangle.v[k], to = triangle.v[(k + 1) % 3];
      // The sign of e[k] tells the direction of the record. Positive means it runs along the side
      // as this triangle does, which puts the triangle on its left; otherwise it runs the other
      // way and the triangle is on its right.
      if (triangle.e[k] > 0) {
        EXPECT_TRUE(edge.from == from && edge.to == to && edge.left == t) << "slot " << t << " side " << k;
      } else {
        EXPECT_TRUE(edge.from == to && edge.to == from && edge.right == t) << "slot " << t << " side " << k;
      }
    }
  }
  for (int i = 0; i < store.edges.num; ++i) {
    const PlanarEdge& edge = store.edges[i];
    for (int side : {edge.left, edge.right}) {
      // A negative entry means no triangle on that side, as along the outer boundary.
      if (side < 0) continue;
      // Fatal because the next line indexes with it. It leaves only this helper, and the calling
      // test goes on.
      ASSERT_LT(side, store.triangles.num) << "record " << i;
      EXPECT_TRUE(store.triangles[side].alive) << "record " << i;
      EXPECT_GE(store.EdgeSlot(side, i), 0) << "record " << i;
    }
    // Compares each pair of records in both directions, since two records for one side would split
    // its neighbours between them. The cost is quadratic, which suits small test stores.
    for (int j = 0; j < i; ++j) {
      const PlanarEdge& other = store.edges[j];
      EXPECT_FALSE((other.from == edge.from && other.to == edge.to) || (other.from == edge.to && other.to == edge.from))
          << "records " << j << " and " << i << " join the same points";
    }
  }
  // An empty table means it was not built, which is a valid state.
  if (store.vertexTriangles.num == 0) return;
  for (int v = 0; v < store.vertexTriangles.num; ++v) {
    const ArenaList<int>& around = store.vertexTriangles[v];
    for (int i = 0; i < around.num; ++i) {
      const PlanarTriangle& triangle = store.triangles[around[i]];
      EXPECT_TRUE(triangle.alive && (triangle.v[0] == v || triangle.v[1] == v || triangle.v[2] == v));
      // FindIndex gives the first position of a value, so a repeated slot would report an earlier
      // index than i.
      EXPECT_EQ(around.FindIndex(around[i]), i) << "slot listed twice under point " << v;
    }
  }
  // The converse of the loop above: together they prove that the table holds each alive triangle
  // under its three corners and nothing else.
  for (int t = 0; t < store.triangles.num; ++t) {
    if (!store.triangles[t].alive) continue;
    for (int v : store.triangles[t].v) EXPECT_GE(store.vertexTriangles[v].FindIndex(t), 0);
  }
}

// Both stores hold the same triangle slots and edge records, in the same order.
inline ::testing::AssertionResult SameStore(const PlanarTriangulation& a, const PlanarTriangulation& b) {
  // Counts are compared first so that the loops below can index both stores with one range.
  if (a.triangles.num != b.triangles.num || a.edges.num != b.edges.num) {
    return ::testing::AssertionFailure() << a.triangles.num << " and " << b.triangles.num << " triangles, "
                                         << a.edges.num << " and " << b.edges.num << " records";
  }
  for (int t = 0; t < a.triangles.num; ++t) {
    const PlanarTriangle& x = a.triangles[t];
    const PlanarTriangle& y = b.triangles[t];
    // Slots must agree in position, corner order and signed side records; the same triangles
    // stored in another order count as different. Points and vertexTriangles are not compared.
    bool same = x.alive == y.alive;
    for (int k = 0; k < 3; ++k) same = same && x.v[k] == y.v[k] && x.e[k] == y.e[k];
    if (!same) return ::testing::AssertionFailure() << "triangle slot " << t << " differs";
  }
  for (int i = 0; i < a.edges.num; ++i) {
    const PlanarEdge& x = a.edges[i];
    const PlanarEdge& y = b.edges[i];
    if (!(x.from == y.from && x.to == y.to && x.left == y.left && x.right == y.right)) {
      return ::testing::AssertionFailure() << "record " << i << " differs";
    }
  }
  return ::testing::AssertionSuccess();
}

// Can be less than triangles.num, which also counts the slots of removed triangles.
inline int AliveCount(const PlanarTriangulation& store) {
  int alive = 0;
  for (const PlanarTriangle& triangle : store.triangles) alive += triangle.alive ? 1 : 0;
  return alive;
}

// The copy does not live in the arena, so it stays valid after a Reset and can be compared with
// and printed by GoogleTest.
inline std::vector<int> ToVector(const ArenaList<int>& list) { return std::vector<int>(list.begin(), list.end()); }

}  // namespace cap_test
