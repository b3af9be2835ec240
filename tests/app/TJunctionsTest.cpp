// Sealing T-junctions: cracks of zero width close, real holes stay open.
#include <gtest/gtest.h>

#include <algorithm>

#include "Fixtures.h"
#include "app/TJunctions.h"

namespace {

// The unit box with its front face (y = 0) split at the midpoints of its top
// edge, so the top face's triangle spans an edge the front face splits.
app::TriangleMesh BoxWithCrack(int splitsOnEdge) {
  app::TriangleMesh box = app_test::MakeBox({0, 0, 0}, {1, 1, 1});
  // Front face y = 0 is triangles {0,1,4} and {1,5,4}; its top edge runs 5 -> 4 (z = 1).
  box.triangles.erase(box.triangles.begin() + 4, box.triangles.begin() + 6);
  std::vector<int> row = {5};
  for (int i = 1; i <= splitsOnEdge; ++i) {
    box.points.push_back({1.0 - static_cast<double>(i) / (splitsOnEdge + 1), 0, 1});
    row.push_back(static_cast<int>(box.points.size()) - 1);
  }
  row.push_back(4);
  // Fan the front face from corner 0 and 1 over the split top edge.
  box.triangles.push_back({0, 1, 5});
  for (size_t i = 0; i + 1 < row.size(); ++i) box.triangles.push_back({0, row[i], row[i + 1]});
  return box;
}

TEST(TJunctions, CracksAlongAnEdgeAreSealed) {
  for (int splits : {1, 3}) {
    app::TriangleMesh mesh = BoxWithCrack(splits);
    std::vector<uint8_t> flags(mesh.triangles.size(), 0);
    flags[2] = 1;  // {4,5,6}: the top-face triangle whose edge 4 -> 5 faces the split chain
    ASSERT_FALSE(app::IsClosed(mesh)) << splits;
    const double volume = app::SignedVolume(mesh);
    EXPECT_EQ(app::SealTJunctions(mesh, flags), 1) << splits;
    EXPECT_TRUE(app::IsClosed(mesh)) << splits;
    EXPECT_EQ(flags.size(), mesh.triangles.size());
    EXPECT_EQ(std::count(flags.begin(), flags.end(), 1), splits + 1) << "every piece keeps the flag";
    EXPECT_DOUBLE_EQ(app::SignedVolume(mesh), volume);
    EXPECT_DOUBLE_EQ(volume, 1.0);
  }
}

TEST(TJunctions, SliversUpToTheGivenWidthAreSealed) {
  // The split point sits 0.015 beside the edge, as the weld leaves it.
  app::TriangleMesh mesh = BoxWithCrack(1);
  mesh.points.back().y = 0.015;
  std::vector<uint8_t> flags(mesh.triangles.size(), 0);
  app::TriangleMesh unsealed = mesh;
  EXPECT_EQ(app::SealTJunctions(unsealed, flags, 0.01), 0);
  EXPECT_EQ(app::SealTJunctions(mesh, flags, app::kFractureWeldDistance), 1);
  EXPECT_TRUE(app::IsClosed(mesh));
}

TEST(TJunctions, RealHolesAndClosedMeshesAreLeftAlone) {
  struct Case {
    const char* name;
    app::TriangleMesh mesh;
  };
  app::TriangleMesh holed = app_test::MakeBox({0, 0, 0}, {1, 1, 1});
  holed.triangles.pop_back();
  // A split point 0.05 off the edge: a real notch, not a crack.
  app::TriangleMesh notched = BoxWithCrack(1);
  notched.points.back().y = 0.05;
  const Case cases[] = {
      {"closed box", app_test::MakeBox({0, 0, 0}, {1, 1, 1})},
      {"missing triangle", holed},
      {"notch off the edge", notched},
  };
  for (const Case& c : cases) {
    app::TriangleMesh mesh = c.mesh;
    std::vector<uint8_t> flags(mesh.triangles.size(), 0);
    EXPECT_EQ(app::SealTJunctions(mesh, flags, app::kFractureWeldDistance), 0) << c.name;
    EXPECT_EQ(mesh.triangles, c.mesh.triangles) << c.name;
  }
}

}  // namespace
