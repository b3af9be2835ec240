// ClipMeshByPlane as a whole and the cap assembly it runs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TestMeshes.h"
#include "core/ScratchArena.h"
#include "fracture/CapAssembly.h"
#include "fracture/ClipEdgeTable.h"
#include "fracture/Fracture.h"

namespace {

using fracture_test::StartClipping;
using fracture_test::TriMesh;
using Working = fracture_test::WorkingMesh;

constexpr double kPi = 3.14159265358979323846;

MPlane Plane(const MVector& normal, double d) {
  MPlane plane;
  plane.setPlane(normal.x, normal.y, normal.z, d);
  return plane;
}

bool Clip(Working& w, const MPlane& plane) { return ClipMeshByPlane(w.points, w.triangles, w.flags, plane); }

// Sum of the areas of the triangles marked as cap, and whether each has its
// right-hand normal along n.
struct CapSummary {
  int triangles = 0;
  double area = 0.0;
  int againstNormal = 0;
};

CapSummary Caps(const Working& w, const MVector& n) {
  CapSummary s;
  for (int t = 0; t < w.flags.num; ++t) {
    if (w.flags[t] == 0) continue;
    const MPoint& a = w.points[w.triangles[3 * t]];
    const MVector cross = (w.points[w.triangles[3 * t + 1]] - a) ^ (w.points[w.triangles[3 * t + 2]] - a);
    ++s.triangles;
    s.area += cross.length() / 2.0;
    s.againstNormal += (cross * n) <= 0.0;
  }
  return s;
}

class FractureClipping : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ScratchArena::Open(ScratchArena::kDefaultCapacity)); }
  void TearDown() override { ScratchArena::Close(); }
};

TEST_F(FractureClipping, MeshOnOneSideOfThePlaneIsLeftUntouched) {
  struct Case {
    const char* name;
    double d;  // plane x + d = 0 against the box [0, 10]^3
    bool result;
  };
  const Case cases[] = {
      {"all corners below, the far ones at 0.00005", -10.00005 + 0.0001, true},
      {"all corners at or above 0.0001", 0.0001, false},
      {"plane far beyond the mesh", -100, true},
  };
  const TriMesh cube = fracture_test::Box(MPoint(0, 0, 0), MPoint(10, 10, 10));
  for (const Case& c : cases) {
    Working w = StartClipping(cube);
    EXPECT_EQ(Clip(w, Plane(MVector(1, 0, 0), c.d)), c.result) << c.name;
    EXPECT_EQ(w.points.values(), cube.points.values()) << c.name;
    EXPECT_EQ(w.triangles.values(), cube.triangles.values()) << c.name;
    EXPECT_EQ(w.flags.num, 12) << c.name;
  }
  Working empty;
  EXPECT_FALSE(Clip(empty, Plane(MVector(1, 0, 0), 0))) << "a mesh without triangles";
}

TEST_F(FractureClipping, PointsInTheBandAreNeitherSplitNorDropped) {
  // One triangle and an unused point that makes the box straddle the plane.
  struct Case {
    const char* name;
    std::vector<MPoint> points;  // triangle corners, then the unused point
    MPlane plane;
    bool result;
    unsigned pointsLeft;
  };
  const MPlane planeX = Plane(MVector(1, 0, 0), 0);
  const Case cases[] = {
      {"one corner at 0.00005, two at -1: kept whole",
       {{0.00005, 0, 0}, {-1, 0, 0}, {-1, 1, 0}, {5, 5, 5}}, planeX, true, 3},
      {"one corner at 0.00005, two at 0.5: dropped, the corner stays",
       {{0.00005, 0, 0}, {0.5, 0, 0}, {0.5, 1, 0}, {5, 5, 5}}, planeX, false, 1},
      {"box corner below while every point lies beyond",
       {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}}, Plane(MVector(1, 1, 0).normal(), -0.5), false, 0},
  };
  for (const Case& c : cases) {
    Working w;
    for (const MPoint& p : c.points) w.points.append(p);
    w.triangles = fracture_test::ToIntArray({0, 1, 2});
    w.flags.Append(0);
    EXPECT_EQ(Clip(w, c.plane), c.result) << c.name;
    EXPECT_EQ(w.points.length(), c.pointsLeft) << c.name;
    if (c.result) {
      EXPECT_EQ(w.triangles.values(), (std::vector<int>{0, 1, 2})) << c.name;
    } else {
      EXPECT_EQ(w.triangles.length(), 0u) << c.name;
    }
    EXPECT_EQ(w.flags.num, static_cast<int>(w.triangles.length() / 3)) << c.name;
  }
}

TEST_F(FractureClipping, CutCubeIsClosedByACapFacingAlongThePlaneNormal) {
  struct Case {
    const char* name;
    MVector normal;
    double d;
    double volume;
    double capArea;
  };
  const double s = 1.0 / std::sqrt(2.0);
  const Case cases[] = {
      {"axis-aligned cut", MVector(1, 0, 0), -3, 300, 100},
      {"cut along the diagonal plane of two faces", MVector(s, s, 0), -5 * std::sqrt(2.0), 500,
       100 * std::sqrt(2.0)},
      {"cut through a corner region", MVector(-1, -1, -1).normal(), 2 * std::sqrt(3.0), 1000 - 36, 18 * std::sqrt(3.0)},
  };
  for (const Case& c : cases) {
    Working w = StartClipping(fracture_test::Box(MPoint(0, 0, 0), MPoint(10, 10, 10)));
    ASSERT_TRUE(Clip(w, Plane(c.normal, c.d))) << c.name;
    EXPECT_EQ(fracture_test::ClosedByPosition(w.points, w.triangles), "") << c.name;
    EXPECT_NEAR(fracture_test::Volume(w.points, w.triangles), c.volume, 1e-9 * c.volume) << c.name;
    const CapSummary caps = Caps(w, c.normal);
    EXPECT_GT(caps.triangles, 0) << c.name;
    EXPECT_EQ(caps.againstNormal, 0) << c.name;
    EXPECT_NEAR(caps.area, c.capArea, 1e-6) << c.name;
    for (unsigned i = 0; i < w.triangles.length(); ++i) {
      EXPECT_LE(Plane(c.normal, c.d).directedDistance(w.points[w.triangles[i]]), 0.0001) << c.name;
    }
  }
}

TEST_F(FractureClipping, CapTrianglesCutAgainStayCapTriangles) {
  Working w = StartClipping(fracture_test::Icosphere(MPoint(0, 0, 0), 5, 2));
  const MVector first(1, 0, 0);
  const MVector second = MVector(1, 1, 0).normal();
  ASSERT_TRUE(Clip(w, Plane(first, -1)));
  const CapSummary afterFirst = Caps(w, first);
  ASSERT_TRUE(Clip(w, Plane(second, -1)));
  EXPECT_EQ(fracture_test::ClosedByPosition(w.points, w.triangles), "");
  // The second cut removes part of the first cap; what remains is still marked.
  double firstCapArea = 0.0, secondCapArea = 0.0;
  for (int t = 0; t < w.flags.num; ++t) {
    if (w.flags[t] == 0) continue;
    const MPoint& a = w.points[w.triangles[3 * t]];
    const MVector cross = (w.points[w.triangles[3 * t + 1]] - a) ^ (w.points[w.triangles[3 * t + 2]] - a);
    (std::fabs(cross.normal() * first - 1.0) < 1e-6 ? firstCapArea : secondCapArea) += cross.length() / 2;
  }
  EXPECT_GT(firstCapArea, 0.1);
  EXPECT_LT(firstCapArea, afterFirst.area);
  EXPECT_GT(secondCapArea, 0.1);
}

TEST_F(FractureClipping, CloseVerticesFarFromThePlaneAreWeldedByTheFirstCut) {
  TriMesh cube = fracture_test::Box(MPoint(0, 0, 0), MPoint(10, 10, 10));
  // The top face is fanned through an extra point 0.01 from corner 7, far from
  // the cut: the weld must merge it into corner 7, and the two triangles between
  // them must vanish without leaving the mesh open.
  cube.points.append(10 - 0.01, 10, 10);
  const int extra = 8;
  MIntArray tv;
  for (unsigned i = 0; i < cube.triangles.length(); i += 3) {
    const int a = cube.triangles[i], b = cube.triangles[i + 1], c = cube.triangles[i + 2];
    if ((a == 4 || a == 6 || a == 7) && (b == 4 || b == 6 || b == 7) && (c == 4 || c == 6 || c == 7)) {
      for (int v : {4, 5, extra, 4, extra, 6, extra, 7, 6}) tv.append(v);
      continue;
    }
    if (a == 4 && b == 5 && c == 7) {
      for (int v : {5, 7, extra}) tv.append(v);
      continue;
    }
    tv.append(a);
    tv.append(b);
    tv.append(c);
  }
  cube.triangles = tv;
  ASSERT_EQ(fracture_test::ClosedByPosition(cube.points, cube.triangles), "");
  Working w = StartClipping(cube);
  ASSERT_TRUE(Clip(w, Plane(MVector(0, 0, -1), 1)));  // keeps z >= 1, far from the extra point
  EXPECT_EQ(fracture_test::ClosedByPosition(w.points, w.triangles), "");
  for (unsigned i = 0; i < w.triangles.length(); ++i) {
    EXPECT_NE(w.points[w.triangles[i]], MPoint(10 - 0.01, 10, 10)) << "the point was not welded";
  }
  for (unsigned t = 0; t < w.triangles.length(); t += 3) {
    EXPECT_TRUE(w.triangles[t] != w.triangles[t + 1] && w.triangles[t + 1] != w.triangles[t + 2] &&
                w.triangles[t] != w.triangles[t + 2]);
  }
  EXPECT_NEAR(fracture_test::Volume(w.points, w.triangles), 900, 1e-6);
}

TEST_F(FractureClipping, CutThroughAHollowBoxCapsOnlyTheRing) {
  TriMesh outer = fracture_test::Box(MPoint(0, 0, 0), MPoint(10, 10, 10));
  const TriMesh inner = fracture_test::Box(MPoint(3, 3, 3), MPoint(7, 7, 7));
  const int offset = static_cast<int>(outer.points.length());
  for (unsigned i = 0; i < inner.points.length(); ++i) outer.points.append(inner.points[i]);
  // The cavity's faces point into it: reversed triangles.
  for (unsigned t = 0; t < inner.triangles.length(); t += 3) {
    for (int k : {0, 2, 1}) outer.triangles.append(inner.triangles[t + k] + offset);
  }
  Working w = StartClipping(outer);
  ASSERT_TRUE(Clip(w, Plane(MVector(0, 0, 1), -5)));
  EXPECT_EQ(fracture_test::ClosedByPosition(w.points, w.triangles), "");
  EXPECT_NEAR(fracture_test::Volume(w.points, w.triangles), 500 - 32, 1e-6);
  const CapSummary caps = Caps(w, MVector(0, 0, 1));
  EXPECT_NEAR(caps.area, 100 - 16, 1e-6);
  EXPECT_EQ(caps.againstNormal, 0);
}

// An open cone: apex below z = 0, k rim points on the unit circle in z = 0.
TriMesh Cone(int k) {
  TriMesh m;
  m.points.append(0, 0, -1);
  for (int i = 0; i < k; ++i) m.points.append(std::cos(2 * kPi * i / k), std::sin(2 * kPi * i / k), 0);
  for (int i = 0; i < k; ++i) {
    m.triangles.append(0);
    m.triangles.append(1 + (i + 1) % k);
    m.triangles.append(1 + i);
  }
  return m;
}

bool AssembleOnPlaneZ(Working& w) {
  ClipEdgeTable table;
  if (!BuildClipEdgeTable(w.triangles, static_cast<int>(w.points.length()), table)) return false;
  return AssembleCap(w.points, w.triangles, w.flags, Plane(MVector(0, 0, 1), 0), table);
}

TEST_F(FractureClipping, RegularPolygonRimGetsKMinusTwoTriangles) {
  for (int k : {3, 4, 5, 12, 33, 60}) {
    Working w = StartClipping(Cone(k));
    ASSERT_TRUE(AssembleOnPlaneZ(w)) << k;
    const CapSummary caps = Caps(w, MVector(0, 0, 1));
    EXPECT_EQ(caps.triangles, k - 2) << k;
    EXPECT_EQ(caps.againstNormal, 0) << k;
    EXPECT_EQ(fracture_test::ClosedByPosition(w.points, w.triangles), "") << k;
    EXPECT_NEAR(caps.area, k * std::sin(2 * kPi / k) / 2, 1e-5) << k;
    ScratchArena::Reset();
  }
}

TEST_F(FractureClipping, NearbyRimPointsCollapseOntoTheOneFoundFirst) {
  struct Case {
    const char* name;
    double gap;  // distance of an extra rim point from rim point 1 along the rim
  };
  const Case cases[] = {{"closer than 0.01 in space", 0.005}, {"within 0.02 in the plane", 0.015}};
  for (const Case& c : cases) {
    // A square cone whose rim has an extra point just after corner 1.
    TriMesh m;
    m.points.append(0, 0, -1);
    const MPoint corners[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    for (const MPoint& p : corners) m.points.append(p);
    m.points.append(1, -1 + c.gap, 0);
    const int rim[5] = {1, 2, 5, 3, 4};
    for (int i = 0; i < 5; ++i) {
      m.triangles.append(0);
      m.triangles.append(rim[(i + 1) % 5]);
      m.triangles.append(rim[i]);
    }
    Working w = StartClipping(m);
    ASSERT_TRUE(AssembleOnPlaneZ(w)) << c.name;
    const CapSummary caps = Caps(w, MVector(0, 0, 1));
    EXPECT_EQ(caps.triangles, 2) << c.name;
    EXPECT_NEAR(caps.area, 4, 1e-6) << c.name;
    // The side triangles stand the kept point in for the merged one as the cap
    // does, so the cone and its cap close up without a hole at the merged point.
    for (unsigned i = 0; i < w.triangles.length(); ++i) EXPECT_NE(w.triangles[i], 5) << c.name;
    EXPECT_EQ(fracture_test::ClosedByPosition(w.points, w.triangles), "") << c.name;
    EXPECT_EQ(w.flags.num, static_cast<int>(w.triangles.length() / 3)) << c.name;
    ScratchArena::Reset();
  }
}

// A rim vertex just beyond the kept band (0.0001 < delta <= 0.0002) is dropped by
// the discard step, so it must not become a cap point: the cap triangles and the
// rim vertices merged onto it would go with it and leave a hole.
TEST_F(FractureClipping, RimVertexJustBeyondTheBandIsNoCapPoint) {
  // A double pyramid around the square rim 1 2 5 3 4 in z = 0, corner 2 raised to
  // z = 0.00015 and point 5 within 0.01 of it. The upper triangles come first, so
  // that corner 2 is met before the point that splits the edge below it.
  TriMesh m;
  m.points.append(0, 0, -1);
  const MPoint corners[4] = {{-1, -1, 0}, {1, -1, 0.00015}, {1, 1, 0}, {-1, 1, 0}};
  for (const MPoint& p : corners) m.points.append(p);
  m.points.append(1, -0.995, 0);
  m.points.append(0, 0, 1);
  const int rim[5] = {1, 2, 5, 3, 4};
  for (int i = 0; i < 5; ++i) {
    for (const int v : {6, rim[i], rim[(i + 1) % 5], 0, rim[(i + 1) % 5], rim[i]}) m.triangles.append(v);
  }
  ASSERT_EQ(fracture_test::ClosedByPosition(m.points, m.triangles), "");
  Working w = StartClipping(m);
  ASSERT_TRUE(Clip(w, Plane(MVector(0, 0, 1), 0)));
  EXPECT_EQ(fracture_test::ClosedByPosition(w.points, w.triangles), "");
  EXPECT_NEAR(fracture_test::Volume(w.points, w.triangles), 4.0 / 3.0, 0.01);
  EXPECT_NEAR(Caps(w, MVector(0, 0, 1)).area, 4.0, 0.02);
}

// Six rim points within 0.02 of each other in the plane (but none within 0.01 in
// space) whose merge records resolve with one record still pointing at the
// source of another: every one of them must end at the one point they all merge
// into, in the cap's segments and in the mesh.
TEST_F(FractureClipping, RimPointsMergedThroughAnUnresolvedChainJoinTheCap) {
  const double cluster[6][2] = {{0.028, 0.014}, {0.016, 0.009}, {0.034, 0.036},
                                {0.020, 0.027}, {0.018, 0.039}, {0.003, 0.027}};
  // The cone's triangles meet its rim points in the order rim[1], rim[0], rim[2],
  // ..., which makes cluster point j cap point j.
  TriMesh m;
  m.points.append(0, 0, -1);
  const int rimOrder[6] = {1, 0, 2, 3, 4, 5};
  for (const int j : rimOrder) m.points.append(1 + cluster[j][0], cluster[j][1], 0);
  for (const MPoint& p : {MPoint(0, 1, 0), MPoint(-1, 0, 0), MPoint(0, -1, 0)}) m.points.append(p);
  const int k = 9;
  for (int i = 0; i < k; ++i) {
    for (const int v : {0, 1 + (i + 1) % k, 1 + i}) m.triangles.append(v);
  }
  Working w = StartClipping(m);
  ASSERT_TRUE(AssembleOnPlaneZ(w));
  const CapSummary caps = Caps(w, MVector(0, 0, 1));
  // Cluster point 2 is more than 0.02 from point 0 and stays a cap point of its
  // own: the rim is 0, 2 and the three far points.
  EXPECT_EQ(caps.triangles, 3);
  EXPECT_NEAR(caps.area, 2.0, 0.05);
  EXPECT_EQ(fracture_test::ClosedByPosition(w.points, w.triangles), "");
}

TEST_F(FractureClipping, RunningOutOfArenaFailsTheClipButNeverChangesASuccessfulOne) {
  const TriMesh sphere = fracture_test::Icosphere(MPoint(0.3, 0.1, 0), 5, 2);
  const MPlane plane = Plane(MVector(1, 1, 1).normal(), -0.5);
  Working reference = StartClipping(sphere);
  ASSERT_TRUE(Clip(reference, plane));
  int failures = 0;
  for (int capacity = 1000; capacity <= 400000; capacity = capacity * 5 / 4) {
    ASSERT_TRUE(ScratchArena::Open(capacity));
    Working w = StartClipping(sphere);
    if (ScratchArena::Exhausted()) continue;
    const bool left = Clip(w, plane);
    if (ScratchArena::Exhausted()) {
      EXPECT_FALSE(left) << "capacity " << capacity;
      ++failures;
      continue;
    }
    EXPECT_TRUE(left) << "capacity " << capacity;
    EXPECT_EQ(w.points.values(), reference.points.values()) << "capacity " << capacity;
    EXPECT_EQ(w.triangles.values(), reference.triangles.values()) << "capacity " << capacity;
  }
  EXPECT_GT(failures, 3);
}

}  // namespace
