// The cap assembly's cell searches and tables against its plain scans: the same
// cap triangles, markers and merged mesh on recorded clips and on cuts of the
// test meshes, with planes through mesh vertices so that rim points collapse.
// Each cut is made with the whole edge table and with the clipper's partial one
// (entries of the points in the cap band and of crossing-edge ends only), from
// which the cap takes its points instead of sweeping the triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "TestMeshes.h"
#include "core/ScratchArena.h"
#include "fracture/CapAssembly.h"
#include "fracture/ClipEdgeTable.h"
#include "fracture/Tolerances.h"

namespace {

class CapAssemblyFastTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ScratchArena::Open(ScratchArena::kDefaultCapacity)); }
  void TearDown() override { ScratchArena::Close(); }

  // The points whose table entries the clipper keeps: those in the cap band and
  // the ends of crossing edges (each crossing corner pair bounds one split).
  static ::MarkedPoints PointsTheClipperMarks(const fracture_test::TriMesh& mesh, const MPlane& plane) {
    std::vector<double> deltas;
    ::MarkedPoints marked;
    marked.listed.assign(mesh.points.length(), 0);
    marked.slotOf.assign(mesh.points.length(), -1);
    for (unsigned i = 0; i < mesh.points.length(); ++i) {
      deltas.push_back(plane.directedDistance(mesh.points[i]));
      if (fracture_tolerance::IsCapPoint(deltas.back())) marked.Mark(static_cast<int32_t>(i));
    }
    for (unsigned o = 0; o < mesh.triangles.length(); ++o) {
      const int32_t a = mesh.triangles[o], b = mesh.triangles[o - o % 3 + (o + 1) % 3];
      if (fracture_tolerance::EdgeCrossesPlane(deltas[static_cast<size_t>(a)], deltas[static_cast<size_t>(b)])) {
        marked.Mark(a);
        marked.Mark(b);
        ++marked.splitsAtMost;
      }
    }
    return marked;
  }

  // Splits `mesh` by `plane` as the clipper does (with the partial table: the
  // triangles with a crossing edge, then those the splits append), then
  // assembles the cap with and without literal scans on copies and compares
  // everything they output.
  static void ExpectSameCap(const fracture_test::TriMesh& mesh, const MPlane& plane, bool partialTable) {
    SCOPED_TRACE(partialTable ? "partial table" : "whole table");
    ScratchArena::Reset();
    MPointArray points = mesh.points;
    MIntArray triangles = mesh.triangles;
    ArenaList<uint8_t> flags;
    for (unsigned t = 0; t < triangles.length() / 3; ++t) flags.Append(0);
    ClipEdgeTable table;
    ::MarkedPoints marked = PointsTheClipperMarks(mesh, plane);
    ASSERT_TRUE(BuildClipEdgeTable(triangles, static_cast<int32_t>(points.length()), table,
                                   partialTable ? &marked : nullptr));
    for (int32_t j = 0; j < static_cast<int32_t>(triangles.length() / 3); ++j) {
      ASSERT_TRUE(SplitCrossingEdges(j, points, triangles, flags, plane, table));
    }
    MIntArray fastTriangles = triangles, literalTriangles = triangles;
    ArenaList<uint8_t> fastFlags = flags, literalFlags = flags;
    ASSERT_TRUE(AssembleCap(points, fastTriangles, fastFlags, plane, table));
    ASSERT_TRUE(AssembleCap(points, literalTriangles, literalFlags, plane, table, true));
    ASSERT_EQ(fastTriangles.length(), literalTriangles.length());
    for (unsigned i = 0; i < fastTriangles.length(); ++i) ASSERT_EQ(fastTriangles[i], literalTriangles[i]) << i;
    ASSERT_EQ(fastFlags.num, literalFlags.num);
    for (int32_t i = 0; i < fastFlags.num; ++i) ASSERT_EQ(fastFlags[i], literalFlags[i]) << i;
  }

  static void ExpectSameCap(const fracture_test::TriMesh& mesh, const MPlane& plane) {
    ExpectSameCap(mesh, plane, false);
    ExpectSameCap(mesh, plane, true);
  }
};

TEST_F(CapAssemblyFastTest, RecordedClipsGetTheLiteralCap) {
  int clips = 0;
  const std::filesystem::path clipFolder = std::filesystem::path(__FILE__).parent_path() / "clips";
  for (const auto& entry : std::filesystem::directory_iterator(clipFolder)) {
    SCOPED_TRACE(entry.path().filename().string());
    fracture_test::TriMesh mesh;
    MPlane plane;
    ASSERT_TRUE(fracture_test::ReadClip(entry.path().string(), mesh, plane));
    ExpectSameCap(mesh, plane);
    ++clips;
  }
  EXPECT_GE(clips, 14);
}

TEST_F(CapAssemblyFastTest, CutsOfTheTestMeshesGetTheLiteralCap) {
  const fracture_test::TriMesh meshes[] = {fracture_test::Box(MPoint(-5, -5, -5), MPoint(5, 5, 5)),
                                           fracture_test::Icosphere(MPoint(0.2, -0.1, 0.3), 5, 4),
                                           fracture_test::Torus(4, 1.5, 120, 48), fracture_test::LPrism(4)};
  std::mt19937 random(8);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int m = 0; m < 4; ++m) {
    const fracture_test::TriMesh& mesh = meshes[m];
    for (int round = 0; round < 12; ++round) {
      SCOPED_TRACE("mesh " + std::to_string(m) + " round " + std::to_string(round));
      MVector normal(unit(random), unit(random), unit(random));
      if (round % 4 == 0) normal = MVector(0, 0, 1);  // through whole rings of vertices
      normal.normalize();
      // Every other plane passes through a mesh vertex (or within the on-plane
      // band of it), so that cap points sit on the cut and collapse in space.
      const MPoint& through = mesh.points[static_cast<unsigned>(random() % mesh.points.length())];
      const double offset = round % 2 == 0 ? 0.0 : 0.5 * unit(random);
      MPlane plane;
      plane.setPlane(normal.x, normal.y, normal.z, -(normal * MVector(through)) + offset);
      ExpectSameCap(mesh, plane);
    }
  }
}

}  // namespace
