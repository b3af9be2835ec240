// Sealing of flat holes: a triangle edge faced by a chain of boundary edges that
// runs along it is split at the chain's points; wider holes stay open.
#include <gtest/gtest.h>

#include <string>

#include "TestMeshes.h"
#include "core/ScratchArena.h"
#include "fracture/SealSlivers.h"

namespace {

// The cut the fixture's bottom face lies in.
MPlane Cut() {
  MPlane plane;
  plane.setPlane(0, 0, 1, 0);
  return plane;
}
const MPlane kCut = Cut();

class FractureSealSlivers : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ScratchArena::Open(ScratchArena::kDefaultCapacity)); }
  void TearDown() override { ScratchArena::Close(); }
};

// A tetrahedron A C D E whose face A C E is split at B near the middle of A-C, so
// that the bottom face's edge C->A faces the chain A->B->C. Marker 1 on the
// bottom face, 0 elsewhere.
struct Fixture {
  MPointArray points;
  MIntArray triangles;
  ArenaList<uint8_t> flags;
};

Fixture SplitTetrahedron(const MPoint& b) {
  Fixture f;
  for (const MPoint& p : {MPoint(0, 0, 0), MPoint(2, 0, 0), MPoint(1, 2, 0), MPoint(1, 1, 2), b}) f.points.append(p);
  const int a = 0, c = 1, d = 2, e = 3, m = 4;
  for (const int v : {a, d, c, a, m, e, m, c, e, c, d, e, d, a, e}) f.triangles.append(v);
  for (const uint8_t marker : {1, 0, 0, 0, 0}) f.flags.Append(marker);
  return f;
}

// Seals f expecting that many splits, with a marker per triangle after it; a
// mesh without one must be left as it was, one with splits closed. True when
// something was sealed.
bool SealAndCheck(Fixture& f, int expectedSeals) {
  const MIntArray before = f.triangles;
  EXPECT_EQ(SealSlivers(f.points, f.triangles, f.flags, kCut), expectedSeals);
  EXPECT_EQ(static_cast<int>(f.triangles.length()), 3 * f.flags.num);
  if (expectedSeals == 0) {
    EXPECT_EQ(f.triangles.values(), before.values());
    return false;
  }
  EXPECT_EQ(fracture_test::ClosedByPosition(f.points, f.triangles), "");
  return true;
}

TEST_F(FractureSealSlivers, SplitsAlongChainsWithinTheSliverWidthOnly) {
  const struct {
    const char* name;
    MPoint b;
    int sealed;
  } cases[] = {
      {"T-junction: B on A-C", MPoint(1, 0, 0), 1},
      {"sliver hole 0.015 wide", MPoint(1, -0.015, 0), 1},
      {"sliver hole 0.015 wide, B near C", MPoint(1.9, 0.01, 0.01), 1},
      {"hole 0.05 wide", MPoint(1, -0.05, 0), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchArena::Reset();
    Fixture f = SplitTetrahedron(c.b);
    if (!SealAndCheck(f, c.sealed)) continue;
    // The bottom face became two, both keeping its marker and orientation.
    ASSERT_EQ(f.flags.num, 6);
    EXPECT_EQ(f.flags[0], 1);
    EXPECT_EQ(f.flags[5], 1);
    // The tetrahedron's volume, give or take the sliver.
    EXPECT_NEAR(fracture_test::Volume(f.points, f.triangles), 4.0 / 3.0, 0.02);
  }
}

// A closed wedge over the cut edge A-C, whose side face over it is fanned from M,
// a point of A-C, to X and Z above: the triangles A->M->X, M->Z->X and M->C->Z.
// The bottom face A D C (marker 1) is split at M too.
constexpr int kA = 0, kM = 1, kC = 2, kD = 3, kX = 4, kZ = 5;

Fixture FannedWedge() {
  Fixture f;
  for (const MPoint& p : {MPoint(0, 0, 0), MPoint(1, 0, 0), MPoint(2, 0, 0), MPoint(1, 2, 0), MPoint(0.5, 0.5, 2),
                          MPoint(1.5, 0.5, 2)}) {
    f.points.append(p);
  }
  for (const int v : {kD, kC, kM, kD, kM, kA, kA, kM, kX, kM, kZ, kX, kM, kC, kZ, kC, kD, kZ, kD, kA, kX, kD, kX, kZ}) {
    f.triangles.append(v);
  }
  for (const uint8_t marker : {1, 1, 0, 0, 0, 0, 0, 0}) f.flags.Append(marker);
  return f;
}

// As the merges of a cut leave the wedge where the rim folded back at a vertex
// merged onto C: A->M->X stretched to A->C->X, and C->M->X folded back over it,
// so that C->M is run by the fold and the bottom face and back only once.
Fixture FoldedWedge() {
  Fixture f = FannedWedge();
  const int stretched[3] = {kA, kC, kX};  // in the slot of A->M->X, the third triangle
  for (unsigned k = 0; k < 3; ++k) f.triangles[6 + k] = stretched[k];
  for (const int v : {kC, kM, kX}) f.triangles.append(v);
  f.flags.Append(0);
  return f;
}

// The wedge with a flat triangle M->A->C along the rim, whose apex M is the
// chain point of its own edge A->C.
Fixture WedgeWithFlatTriangle() {
  Fixture f = FannedWedge();
  for (const int v : {kM, kA, kC}) f.triangles.append(v);
  f.flags.Append(1);
  return f;
}

TEST_F(FractureSealSlivers, EdgesRunMoreOftenThanBackBorderTheHole) {
  const Fixture closed = FannedWedge();
  ASSERT_EQ(fracture_test::ClosedByPosition(closed.points, closed.triangles), "");
  const double volume = fracture_test::Volume(closed.points, closed.triangles);
  ASSERT_GT(volume, 0.0);
  const int closedCount = closed.flags.num;  // the markers' storage goes with the resets below
  const struct {
    const char* name;
    Fixture (*build)();
    int sealed;
  } cases[] = {
      // A->C is split at M; the piece M->C->X and the fold are each other's reverse and go.
      {"rim folded back: the fold runs C->M a second time", FoldedWedge, 1},
      // Splitting it at M would give two triangles with two equal corners.
      {"flat triangle lying along its own chain", WedgeWithFlatTriangle, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchArena::Reset();
    Fixture f = c.build();
    ASSERT_NE(fracture_test::ClosedByPosition(f.points, f.triangles), "");
    if (!SealAndCheck(f, c.sealed)) continue;
    EXPECT_EQ(f.flags.num, closedCount);
    EXPECT_NEAR(fracture_test::Volume(f.points, f.triangles), volume, 1e-12);
  }
}

TEST_F(FractureSealSlivers, ClosedMeshIsLeftAsItIs) {
  const fracture_test::TriMesh box = fracture_test::Box(MPoint(0, 0, 0), MPoint(1, 2, 3));
  MIntArray triangles = box.triangles;
  ArenaList<uint8_t> flags;
  for (unsigned t = 0; t < triangles.length() / 3; ++t) flags.Append(0);
  EXPECT_EQ(SealSlivers(box.points, triangles, flags, kCut), 0);
  EXPECT_EQ(triangles.values(), box.triangles.values());
  EXPECT_EQ(flags.num, 12);
}

TEST_F(FractureSealSlivers, ArenaExhaustionIsReported) {
  ASSERT_TRUE(ScratchArena::Open(64));
  Fixture f = SplitTetrahedron(MPoint(1, 0, 0));
  ArenaList<uint8_t> full(f.flags.num);  // no room for one more marker
  for (const uint8_t marker : f.flags) full.Append(marker);
  ASSERT_FALSE(ScratchArena::Exhausted());
  while (ScratchArena::Allocate(8) != nullptr) {
  }
  EXPECT_EQ(SealSlivers(f.points, f.triangles, full, kCut), -1);
  EXPECT_TRUE(ScratchArena::Exhausted());
}

}  // namespace
