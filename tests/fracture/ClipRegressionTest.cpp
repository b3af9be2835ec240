// Recorded clips that once left a fragment open: the working mesh of one seed
// just before the cut, and the cut. Each row names the fault it showed; every
// row must come out closed by position, with the volume of the exact cut.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "TestMeshes.h"
#include "core/ScratchArena.h"
#include "fracture/Fracture.h"

namespace {

struct RecordedClip {
  const char* file;  // under tests/fracture/clips
  const char* fault;
};

// From the fractures of the end-to-end meshes (about 10 units across) by 100 and
// 300 random interior seeds; "r" names the random seed set of a run, "clip" the
// clip's number in it. The cylinder, hinge and femur rows come from the tool's
// runs of those meshes, in its working frame (cells about 32 units across).
constexpr RecordedClip kRecordedClips[] = {
    {"cube300-seed32-plane149.clip", "rim folded back over the triangle beside it: sealing doubled the edge to the apex"},
    {"cube300-seed257-plane72.clip", "rim folded back over the triangle beside it: sealing doubled the edge to the apex"},
    {"icosphere300-seed13-plane85.clip", "rim folded back over the triangle beside it: sealing doubled the edge to the apex"},
    {"lprism100-seed75-plane73.clip", "needle rim merged into two cap points: no cap, and the weld left a hole"},
    {"icosphere300-seed163-plane4.clip", "weld pinched a wedge: side edge and cap diagonal became one edge of four"},
    {"torus100-seed13-plane60.clip", "weld pinched a wedge: four triangles on one edge"},
    {"torus100-seed77-plane19.clip", "rim merge pinched a wedge: four triangles on one edge"},
    {"torus300-seed106-plane184.clip", "rim merge pinched a wedge: four triangles on one edge"},
    {"torus300r321-clip391899.clip",
     "3D rim merge folded the rim into a needle: a cap sliver on its seam, three triangles on an edge"},
    {"icosphere300r200-clip31452.clip",
     "2D cap merge folded the rim into a needle: a cap sliver on its seam, three triangles on an edge"},
    {"torus300r300-clip34252.clip",
     "2D cap merge joined two rim segments: the vote counted both copies and dropped the cap along them"},
    {"icosphere300r201-clip48502.clip",
     "rim needle reaching into the cap: its seam split the cap, and without it the tip took cap triangles on both sides"},
    {"torus300r320-clip371765.clip",
     "2D cap merge folded the rim over itself: a cap triangle in the loop ran the rim the mesh's way"},
    {"torus300r304-seed46-plane59.clip",
     "weld pulled a cap point onto a face just below the cut: the thin slab between them pinched, no sheet flippable"},
    {"cylinder2000-clip4.clip",
     "cap measured from the origin, 230 units away: its long fan rim lost float digits and the cap stayed open"},
    {"cylinder2000-clip60.clip",
     "cap measured from the origin, 230 units away: its long fan rim lost float digits and the cap stayed open"},
    {"hinge300gap-seed289.clip",
     "cut grazing the solid along an edge: a flat slit whose two sides ran through points of their own stayed open"},
    {"femur300-seed79.clip",
     "one rim segment the triangulation could not enforce ended the enforcing of all later ones: a cap triangle "
     "spanned a rim corner"},
};

// The rim merges and the weld move points by up to 0.02 along a cut a few units
// long, on the torus across triangles about a unit wide; the recorded cuts move
// up to 2.4e-3 of volume that way.
constexpr double kVolumeTolerance = 3e-3;

class FractureRecordedClips : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ScratchArena::Open(ScratchArena::kDefaultCapacity)); }
  void TearDown() override { ScratchArena::Close(); }
};

TEST_F(FractureRecordedClips, EveryRecordedClipLeavesAClosedFragment) {
  for (const RecordedClip& row : kRecordedClips) {
    SCOPED_TRACE(std::string(row.file) + ": " + row.fault);
    fracture_test::TriMesh mesh;
    MPlane plane;
    ASSERT_TRUE(fracture_test::ReadClip(std::string(KLASTOR_RECORDED_CLIPS) + "/" + row.file, mesh, plane));
    ASSERT_EQ(fracture_test::ClosedByPosition(mesh.points, mesh.triangles), "") << "the recorded input is closed";
    ScratchArena::Reset();
    MPointArray points = mesh.points;
    MIntArray triangles = mesh.triangles;
    ArenaList<uint8_t> flags;
    for (unsigned t = 0; t < triangles.length() / 3; ++t) flags.Append(0);
    ASSERT_TRUE(ClipMeshByPlane(points, triangles, flags, plane));
    ASSERT_EQ(static_cast<int>(triangles.length()), 3 * flags.num);
    EXPECT_EQ(fracture_test::ClosedByPosition(points, triangles), "");
    EXPECT_NEAR(fracture_test::Volume(points, triangles), fracture_test::ClippedVolume(mesh, plane),
                kVolumeTolerance);
  }
}

// A cut far from the origin gives the cap of the same cut near it: the cap
// measures its points from its own rim. Measured from the origin, the 2D floats
// of these rims kept too few digits beyond a few thousand units, and caps
// stayed open along their long thin triangles.
TEST_F(FractureRecordedClips, EveryRecordedClipClosesFarFromTheOrigin) {
  for (const double offset : {1000.0, 30000.0, 1e5, 1e6}) {
    for (const RecordedClip& row : kRecordedClips) {
      SCOPED_TRACE(std::string(row.file) + " moved " + std::to_string(offset) + " out");
      fracture_test::TriMesh mesh;
      MPlane plane;
      ASSERT_TRUE(fracture_test::ReadClip(std::string(KLASTOR_RECORDED_CLIPS) + "/" + row.file, mesh, plane));
      const MVector shift(offset, -0.5 * offset, 0.25 * offset);
      const MVector n = plane.normal();
      MPlane moved;
      moved.setPlane(n.x, n.y, n.z, plane.d() - n * shift);
      ScratchArena::Reset();
      MPointArray points = mesh.points;
      for (MPoint& p : points.values()) p += shift;
      MIntArray triangles = mesh.triangles;
      ArenaList<uint8_t> flags;
      for (unsigned t = 0; t < triangles.length() / 3; ++t) flags.Append(0);
      ASSERT_TRUE(ClipMeshByPlane(points, triangles, flags, moved));
      EXPECT_EQ(fracture_test::ClosedByPosition(points, triangles), "");
      // Measured back near the origin: the volume sum itself loses digits out there.
      for (MPoint& p : points.values()) p = p - shift;
      EXPECT_NEAR(fracture_test::Volume(points, triangles), fracture_test::ClippedVolume(mesh, plane),
                  kVolumeTolerance);
    }
  }
}

}  // namespace
