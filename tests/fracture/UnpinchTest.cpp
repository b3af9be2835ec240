// Edge unpinching on its own: only a flat sheet of a pinched edge is flipped, or
// a thin wedge there squashed; solids that merely touch along an edge are left
// as they are. The real pinches are covered by the recorded clips.
#include <gtest/gtest.h>

#include "TestMeshes.h"
#include "core/ScratchArena.h"
#include "fracture/Unpinch.h"

namespace {

class FractureUnpinch : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ScratchArena::Open(ScratchArena::kDefaultCapacity)); }
  void TearDown() override { ScratchArena::Close(); }
  static ArenaList<uint8_t> Flags(const MIntArray& triangles) {
    ArenaList<uint8_t> flags;
    for (unsigned t = 0; t < triangles.length() / 3; ++t) flags.Append(0);
    return flags;
  }
};

// Appends the four outward faces of tetrahedron p0 p1 p2 p3 (positively oriented).
void AddTetrahedron(fracture_test::TriMesh& m, int p0, int p1, int p2, int p3) {
  for (const int v : {p0, p2, p1, p0, p1, p3, p0, p3, p2, p1, p2, p3}) m.triangles.append(v);
}

TEST_F(FractureUnpinch, TetrahedraTouchingAlongAnEdgeAreLeftAlone) {
  fracture_test::TriMesh m;
  for (const MPoint& p : {MPoint(0, 0, 0), MPoint(1, 0, 0), MPoint(0.5, 1, 0), MPoint(0.5, 0.5, 1),
                          MPoint(0.5, -1, 0), MPoint(0.5, -0.5, -1)}) {
    m.points.append(p);
  }
  AddTetrahedron(m, 0, 1, 2, 3);
  AddTetrahedron(m, 0, 1, 4, 5);
  ASSERT_GT(fracture_test::Volume(m.points, m.triangles), 0.0);
  ASSERT_NE(fracture_test::ClosedByPosition(m.points, m.triangles).find("run 2 times and back 2 times"),
            std::string::npos);
  MPlane cut;
  cut.setPlane(1, 0, 0, 0);  // through the shared edge's first end
  MIntArray triangles = m.triangles;
  ArenaList<uint8_t> flags = Flags(triangles);
  EXPECT_EQ(UnpinchEdges(m.points, triangles, flags, cut), 0);
  EXPECT_EQ(triangles.values(), m.triangles.values());
}

// A triangle v u v left with a repeated corner runs the edge u-v both ways, so
// the edge counts as run twice each way with it among both pairs' candidates.
// It has no apex: only the flat pair of the two real triangles may be flipped.
TEST_F(FractureUnpinch, TriangleWithARepeatedCornerTakesPartInNoPair) {
  fracture_test::TriMesh m;
  for (const MPoint& p : {MPoint(0, 0, 0), MPoint(1, 0, 0), MPoint(0.5, 1, 0), MPoint(0.5, -1, 0)}) m.points.append(p);
  const int u = 0, v = 1, a = 2, b = 3;
  for (const int corner : {a, u, v, v, u, v, u, b, v}) m.triangles.append(corner);
  MPlane cut;
  cut.setPlane(1, 0, 0, 0);  // through u
  MIntArray triangles = m.triangles;
  ArenaList<uint8_t> flags = Flags(triangles);
  EXPECT_EQ(UnpinchEdges(m.points, triangles, flags, cut), 1);
  EXPECT_EQ(triangles.values(), (std::vector<int>{u, b, a, v, u, v, b, v, a}));
}

// A thin wedge u v x / v u y on the pinched edge whose other diagonal x-y is an
// edge of its third face x v y already (a slab between a cap and a face just
// below it, pinched by the weld), beside a sharp ridge u v p / v u q that no flip
// may touch: the wedge is squashed, u y x taking the place of its three faces,
// and the markers go with the triangles that stay.
TEST_F(FractureUnpinch, ThinWedgeClosedByAThirdFaceIsSquashedOut) {
  fracture_test::TriMesh m;
  for (const MPoint& p : {MPoint(0, 0, 0), MPoint(1, 0, 0), MPoint(0.5, 1, 0.01), MPoint(0.5, 1, -0.01),
                          MPoint(0.5, -1, 1), MPoint(0.5, -1, -1)}) {
    m.points.append(p);
  }
  const int u = 0, v = 1, x = 2, y = 3, p = 4, q = 5;
  for (const int corner : {u, v, x, v, u, y, x, v, y, u, v, p, v, u, q}) m.triangles.append(corner);
  MPlane cut;
  cut.setPlane(1, 0, 0, 0);  // through u
  MIntArray triangles = m.triangles;
  ArenaList<uint8_t> flags;
  for (const uint8_t flag : {1, 0, 1, 0, 0}) flags.Append(flag);
  EXPECT_EQ(UnpinchEdges(m.points, triangles, flags, cut), 1);
  EXPECT_EQ(triangles.values(), (std::vector<int>{u, y, x, u, v, p, v, u, q}));
  EXPECT_EQ(std::vector<uint8_t>(flags.begin(), flags.end()), (std::vector<uint8_t>{1, 0, 0}));
}

}  // namespace
