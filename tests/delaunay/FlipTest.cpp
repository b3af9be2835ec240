#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "OneSeed.h"
#include "delaunay/Delaunay.h"
#include "delaunay/Insertion.h"
#include "delaunay/Predicates.h"

namespace {

// Points: f = 0, g = 1, q = 2, z = 3, a = 4 (above the plane z = 0), b = 5 (below);
// four records around edge (f, g), i0 = {a,q,f,g}, i1 = {b,q,f,g}, i2 = {a,z,f,g},
// i3 = {b,z,f,g}, oriented and linked to each other.
struct FourAroundAnEdge {
  List<Vec3d> points;
  List<Tetrahedron> tets;
  FourAroundAnEdge(const Vec3d& q, const Vec3d& z) {
    for (const Vec3d& p : {Vec3d(-10, 0, 0), Vec3d(10, 0, 0), q, z, Vec3d(0, 0, 10), Vec3d(0, 0, -10)}) points.Append(p);
    const int32_t corners[4][4] = {{4, 2, 0, 1}, {5, 2, 0, 1}, {4, 3, 0, 1}, {5, 3, 0, 1}};
    for (const auto& c : corners) {
      Tetrahedron& t = tets.Alloc();
      for (int k = 0; k < 4; ++k) t.vertices[k] = c[k];
      t.OrientFaces(points);
    }
    for (int x = 0; x < 4; ++x) {
      for (int y = 0; y < 4; ++y) {
        const int f = x == y ? -1 : tets[x].FindSharedFace(tets[y], true);
        if (f >= 0) tets[x].neighbours[f] = y;
      }
    }
  }
};

TEST(Flip44, ConvexQuadrilateralIsRedividedAroundTheNewEdge) {
  FourAroundAnEdge m(Vec3d(0, 10, 0), Vec3d(0, -10, 0));
  int32_t out[4];
  bool skipped = true;
  ASSERT_TRUE(Flip44(0, 1, 2, 3, m.tets, m.points, out, nullptr, &skipped));
  EXPECT_FALSE(skipped);
  for (int k = 0; k < 4; ++k) {
    const Tetrahedron& t = m.tets[out[k]];
    const int32_t* v = t.vertices;
    EXPECT_TRUE(std::count(v, v + 4, 2) && std::count(v, v + 4, 3)) << "new edge (q, z)";
    EXPECT_FALSE(std::count(v, v + 4, 0) && std::count(v, v + 4, 1)) << "old edge (f, g) is gone";
    for (int f = 0; f < 4; ++f) {
      int32_t s[3];
      t.FaceVertices(f, s);
      EXPECT_LT(Orient3D(m.points[s[0]], m.points[s[1]], m.points[s[2]], m.points[t.OppositeVertex(f)]), 0.0);
    }
  }
  const TetrahedralizationCheck c = CheckTetrahedralization(m.points, 6, m.tets, false);
  EXPECT_EQ(c.liveRecords, 4);
  // The four records only link to each other: count the inner links.
  int inner = 0;
  for (const Tetrahedron& t : m.tets) {
    for (const int32_t k : t.neighbours) inner += k >= 0 ? 1 : 0;
  }
  EXPECT_EQ(inner, 8);
}

TEST(Flip44, ReflexQuadrilateralIsLeftAlone) {
  // q and z lie beyond g: the new edge (q, z) would not cross (f, g), and the new
  // records would overlap.
  FourAroundAnEdge m(Vec3d(20, 10, 0), Vec3d(20, -10, 0));
  const List<Tetrahedron> before = m.tets;
  int32_t out[4];
  bool skipped = false;
  EXPECT_FALSE(Flip44(0, 1, 2, 3, m.tets, m.points, out, nullptr, &skipped));
  EXPECT_TRUE(skipped);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(m.tets[k], before[k]);
}

TEST(Flip32, ThirdRecordStaysDeadAndUnreferenced) {
  // Three records around edge (0, 1) through the ring 2, 3, 4.
  List<Vec3d> points;
  for (const Vec3d& p : {Vec3d(0, 0, 10), Vec3d(0, 0, -10), Vec3d(10, 0, 0), Vec3d(-5, 8.66, 0), Vec3d(-5, -8.66, 0)})
    points.Append(p);
  List<Tetrahedron> tets;
  const int32_t corners[3][4] = {{0, 1, 2, 3}, {0, 1, 3, 4}, {0, 1, 4, 2}};
  for (const auto& c : corners) {
    Tetrahedron& t = tets.Alloc();
    for (int k = 0; k < 4; ++k) t.vertices[k] = c[k];
    t.OrientFaces(points);
  }
  for (int x = 0; x < 3; ++x) {
    for (int y = 0; y < 3; ++y) {
      const int f = x == y ? -1 : tets[x].FindSharedFace(tets[y], true);
      if (f >= 0) tets[x].neighbours[f] = y;
    }
  }
  const Tetrahedron expectedDead;
  int32_t out[2];
  ASSERT_TRUE(Flip32(0, 1, 2, tets, points, out));
  EXPECT_EQ(tets[2], expectedDead);
  for (int k = 0; k < 2; ++k) {
    const Tetrahedron& t = tets[out[k]];
    EXPECT_TRUE(t.IsLive());
    for (const int32_t nb : t.neighbours) EXPECT_NE(nb, 2);
  }
  // The two records share the ring face and lie on opposite sides of it.
  EXPECT_EQ(tets[0].neighbours[tets[0].FindFace(2, 3, 4)], 1);
  EXPECT_EQ(tets[1].neighbours[tets[1].FindFace(2, 3, 4)], 0);

  // A set of three that is not one edge with a ring is refused unchanged.
  const List<Tetrahedron> before = tets;
  EXPECT_FALSE(Flip32(0, 1, 2, tets, points, out));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(tets[k], before[k]);
}

TEST(Flip32, EdgeThatMissesItsRingIsLeftAlone) {
  // Both corners of edge (0, 1) lie above the ring 2, 3, 4: the two records the
  // flip would make, one on each corner, would overlap.
  List<Vec3d> points;
  for (const Vec3d& p : {Vec3d(0, 0, 10), Vec3d(1, 1, 3), Vec3d(10, 0, 0), Vec3d(-5, 8.66, 0), Vec3d(-5, -8.66, 0)})
    points.Append(p);
  List<Tetrahedron> tets;
  const int32_t corners[3][4] = {{0, 1, 2, 3}, {0, 1, 3, 4}, {0, 1, 4, 2}};
  for (const auto& c : corners) tets.Append(Tetrahedron::WithCorners(c[0], c[1], c[2], c[3]));
  for (int x = 0; x < 3; ++x) {
    for (int y = 0; y < 3; ++y) {
      if (x == y) continue;
      int32_t shared[3], n = 0;
      for (const int32_t v : tets[x].vertices) {
        if (std::count(tets[y].vertices, tets[y].vertices + 4, v)) shared[n++] = v;
      }
      tets[x].neighbours[tets[x].FindFace(shared)] = y;
    }
  }
  const List<Tetrahedron> before = tets;
  int32_t out[2];
  EXPECT_FALSE(Flip32(0, 1, 2, tets, points, out));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(tets[k], before[k]);
}

TEST(RestoreDelaunay, RegularGridEndsWithinTheBudgetAndStaysACover) {
  List<Vec3d> points;
  for (int k = 0; k < 4; ++k) {
    for (int j = 0; j < 4; ++j) {
      for (int i = 0; i < 4; ++i) points.Append(Vec3d(i, j, k));
    }
  }
  List<Tetrahedron> tets;
  TetrahedralizeStats stats;
  ASSERT_TRUE(Tetrahedralize(points, tets, &stats));
  const TetrahedralizationCheck c = CheckTetrahedralization(points, 64, tets, false);
  EXPECT_EQ(c.brokenLinks, 0);
  EXPECT_NEAR(c.liveVolume, c.superVolume, 1e-9 * c.superVolume);
  // The flip rules cycle on this grid; the budget is what ends those insertions.
  EXPECT_GT(stats.flipBoundHits, 0);
  EXPECT_EQ(stats.unplacedSeeds, 0);
}

}  // namespace

namespace {

// A seed accepted 0.00008 beyond a large face of its tetrahedron splits into an
// inverted sliver far too thick to count as flat, whose circumsphere is empty.
// The flip loop must still remove it: afterwards the records cover the
// super-tetrahedron exactly and face outward.
TEST(RestoreDelaunay, InvertedSliverFromASplitIsFlippedAway) {
  List<Vec3d> points;
  List<Tetrahedron> tets;
  ASSERT_TRUE(InsertOneSeedInLargeSuperTetrahedron(points, tets));
  const int f = tets[1].FindSharedFace(tets[2], true);
  int32_t s[3];
  tets[1].FaceVertices(f, s);
  const Vec3d normal = Normalized(Cross(points[s[2]] - points[s[0]], points[s[1]] - points[s[0]]));
  points.Append((points[s[0]] + points[s[1]] + points[s[2]]) / 3.0 + normal * 0.00008);
  const int32_t p = points.num - 1;
  ASSERT_TRUE(IsInsideTetrahedron(points[p], tets[1], points));

  int32_t first[4];
  SplitTetrahedron(p, 1, tets, points, first);
  ASSERT_FALSE(tets[first[f]].IsFlat(points));
  FlipStack stack;
  EXPECT_TRUE(RestoreDelaunay(p, first, points, tets, stack));
  // Seeds are ids 0 and p; the super corners 1..4 are not at the end here, so
  // check cover and orientation directly.
  const auto volume = [&](const int32_t* c) {
    const Vec3d* q[4] = {&points[c[0]], &points[c[1]], &points[c[2]], &points[c[3]]};
    double m[4][4];
    for (int r = 0; r < 4; ++r) {
      m[r][0] = q[r]->x;
      m[r][1] = q[r]->y;
      m[r][2] = q[r]->z;
      m[r][3] = 1.0;
    }
    return std::fabs(Det4(m)) / 6.0;
  };
  double covered = 0.0;
  int inward = 0;
  for (const Tetrahedron& t : tets) {
    if (!t.IsLive()) continue;
    covered += volume(t.vertices);
    for (int g = 0; g < 4; ++g) {
      int32_t v[3];
      t.FaceVertices(g, v);
      inward += Orient3D(points[v[0]], points[v[1]], points[v[2]], points[t.OppositeVertex(g)]) > 0.0 ? 1 : 0;
    }
  }
  const int32_t corners[4] = {1, 2, 3, 4};
  const double superVolume = volume(corners);
  EXPECT_NEAR(covered, superVolume, 1e-9 * superVolume);
  EXPECT_EQ(inward, 0);
}

}  // namespace
