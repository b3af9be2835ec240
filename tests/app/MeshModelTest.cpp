// Welding, closedness, volume and centroid of the tool's meshes.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "app/MeshModel.h"

namespace {

using app::TriangleMesh;
using app_test::MakeBox;

TEST(MeshModel, WeldMergesEqualPositionsAndDropsCollapsedTriangles) {
  // Two triangles sharing an edge, with the shared points duplicated (one as -0),
  // a triangle that collapses onto an edge, and an unused point.
  TriangleMesh mesh;
  mesh.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {-0.0, 1, 0}, {1, 1, 0}, {7, 7, 7}};
  mesh.triangles = {{0, 1, 2}, {3, 5, 4}, {1, 3, 2}};
  std::vector<uint8_t> flags = {0, 1, 0};
  EXPECT_EQ(app::WeldByPosition(mesh, &flags), 1);
  ASSERT_EQ(mesh.points.size(), 4u);
  ASSERT_EQ(mesh.triangles.size(), 2u);
  EXPECT_EQ(mesh.triangles[0], (std::array<int, 3>{0, 1, 2}));
  EXPECT_EQ(mesh.triangles[1], (std::array<int, 3>{1, 3, 2}));
  EXPECT_EQ(flags, (std::vector<uint8_t>{0, 1}));
}

TEST(MeshModel, ClosednessTable) {
  struct Case {
    const char* name;
    TriangleMesh mesh;
    bool closed;
  };
  TriangleMesh missing = MakeBox({0, 0, 0}, {1, 1, 1});
  missing.triangles.pop_back();
  TriangleMesh flipped = MakeBox({0, 0, 0}, {1, 1, 1});
  std::swap(flipped.triangles[0][1], flipped.triangles[0][2]);
  TriangleMesh doubled = MakeBox({0, 0, 0}, {1, 1, 1});
  doubled.triangles.push_back(doubled.triangles[0]);
  TriangleMesh twoBoxes = MakeBox({0, 0, 0}, {1, 1, 1});
  const TriangleMesh other = MakeBox({3, 0, 0}, {4, 1, 1});
  for (auto t : other.triangles) twoBoxes.triangles.push_back({t[0] + 8, t[1] + 8, t[2] + 8});
  twoBoxes.points.insert(twoBoxes.points.end(), other.points.begin(), other.points.end());
  const Case cases[] = {
      {"box", MakeBox({0, 0, 0}, {1, 1, 1}), true},
      {"one triangle missing", missing, false},
      {"one triangle flipped", flipped, false},
      {"one triangle twice", doubled, false},
      {"two separate closed boxes", twoBoxes, true},
      {"empty", TriangleMesh{}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(app::IsClosed(c.mesh), c.closed) << c.name;
}

TEST(MeshModel, VolumeAndCentroidOfABoxFarFromTheOrigin) {
  const TriangleMesh box = MakeBox({1e6, 2e6, -3e6}, {1e6 + 2, 2e6 + 3, -3e6 + 4});
  EXPECT_DOUBLE_EQ(app::SignedVolume(box), 24.0);
  const Vec3d c = app::Centroid(box);
  EXPECT_NEAR(c.x, 1e6 + 1, 1e-6);
  EXPECT_NEAR(c.y, 2e6 + 1.5, 1e-6);
  EXPECT_NEAR(c.z, -3e6 + 2, 1e-6);
}

TEST(MeshModel, CentroidOfAFlatPieceIsItsSurfaceCentroid) {
  TriangleMesh sheet;
  sheet.points = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  sheet.triangles = {{0, 1, 2}, {0, 2, 3}};
  const Vec3d c = app::Centroid(sheet);
  EXPECT_NEAR(c.x, 1.0, 1e-12);
  EXPECT_NEAR(c.y, 1.0, 1e-12);
  EXPECT_NEAR(c.z, 0.0, 1e-12);
}

TEST(MeshModel, EmptyCapShellsAreFlatShellsOfCutFacesOnly) {
  // A square and the same square turned over: closed, enclosing nothing.
  app::Fragment flat;
  flat.mesh.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  flat.mesh.triangles = {{0, 1, 2}, {0, 2, 3}, {0, 2, 1}, {0, 3, 2}};
  flat.capFlags = {1, 1, 1, 1};
  EXPECT_TRUE(app::IsEmptyCapShell(flat));
  app::Fragment surface = flat;
  surface.capFlags[2] = 0;
  EXPECT_FALSE(app::IsEmptyCapShell(surface)) << "a piece of the input's surface is kept";
  // A tiny cell inside the input, all cut faces, keeps its volume: kept at any size.
  for (double size : {1e-4, 1.0, 1e4}) {
    app::Fragment cell;
    cell.mesh = MakeBox({0, 0, 0}, {size, size, size});
    cell.capFlags.assign(cell.mesh.triangles.size(), 1);
    EXPECT_FALSE(app::IsEmptyCapShell(cell)) << size;
  }
}

}  // namespace
