/*
 * Turns small host meshes into flat index and vertex lists through TriangleSoupMaya and checks
 * order, space, precision and the empty case. Each test builds its input in the process-wide
 * headless scene, which the fixture clears on both sides so that no mesh leaks into the next test.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <tuple>
#include <vector>

#include "headless/Scene.h"
#include "maya/MFnMesh.h"
#include "sampler/TriangleSoupMaya.h"

namespace {

class TriangleSoupFromMesh : public ::testing::Test {
 protected:
  void SetUp() override { headless::Scene::Instance().Clear(); }
  void TearDown() override { headless::Scene::Instance().Clear(); }

  // A unit quad, plus a vertex no face uses, under the given transform.
  static MFnMesh QuadWithLooseVertex(const MMatrix& transform) {
    MPointArray points;
    // Only the first element needs to name std::tuple: it fixes the list's element type, and the
    // other braces convert to it.
    for (auto [x, y, z] : {std::tuple{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {3, -2, 5}}) points.append(x, y, z);
    // One polygon with four corners; the arguments are the length and the fill value.
    MIntArray counts(1, 4), connects;
    for (int v : {0, 1, 2, 3}) connects.append(v);
    return MFnMesh(headless::Scene::Instance().AddMesh("quad", points, counts, connects, transform));
  }
};

TEST_F(TriangleSoupFromMesh, QuadGivesTwoTrianglesInHostOrder) {
  const TriangleSoupMaya soup(QuadWithLooseVertex(MMatrix()), MSpace::kWorld);
  ASSERT_EQ(soup.NumIndices(), 6);
  // The quad is fanned from its first corner: 0,1,2 and then 0,2,3.
  EXPECT_EQ(std::vector<int>(soup.Indices(), soup.Indices() + 6), (std::vector<int>{0, 1, 2, 0, 2, 3}));
  ASSERT_EQ(soup.NumVertices(), 5);
  EXPECT_EQ(soup.vertices.size, 5) << "capacity exactly the vertex count";
  EXPECT_EQ(soup.Vertices()[2].x, 1.0f);
  // The loose vertex still counts in the bounds.
  const Bounds3f box = soup.ComputeBounds();
  // The loose vertex (3, -2, 5) supplies min.y, max.x and max.z; the rest comes from the quad.
  EXPECT_EQ(box.min, Vec3f(0, -2, 0));
  EXPECT_EQ(box.max, Vec3f(3, 1, 5));
}

TEST_F(TriangleSoupFromMesh, PointsAreTakenInTheRequestedSpace) {
  const MFnMesh mesh = QuadWithLooseVertex(MMatrix::translation(5, 0, 0));
  const TriangleSoupMaya world(mesh, MSpace::kWorld), object(mesh, MSpace::kObject);
  // Vertex 1 is (1, 0, 0), so the translation by 5 shows up only in world space.
  EXPECT_EQ(world.Vertices()[1].x, 6.0f);
  EXPECT_EQ(object.Vertices()[1].x, 1.0f);
  // Doubles are narrowed to float.
  MPointArray points;
  points.append(0.1, 0, 0);
  points.append(1, 0, 0);
  points.append(0, 1, 0);
  MIntArray counts(1, 3), connects;
  for (int v : {0, 1, 2}) connects.append(v);
  const TriangleSoupMaya narrow(MFnMesh(headless::Scene::Instance().AddMesh("t", points, counts, connects)),
                                MSpace::kWorld);
  EXPECT_EQ(narrow.Vertices()[0].x, 0.1f);
}

TEST_F(TriangleSoupFromMesh, EmptyMeshGivesEmptyListsAndTheEmptyBox) {
  const TriangleSoupMaya soup(MFnMesh(), MSpace::kWorld);
  EXPECT_EQ(soup.NumIndices(), 0);
  EXPECT_EQ(soup.NumVertices(), 0);
  const Bounds3f box = soup.ComputeBounds();
  // The empty box is inverted, with min above max.
  EXPECT_EQ(box.min.x, FLT_MAX);
  EXPECT_EQ(box.max.z, -FLT_MAX);
}

}  // namespace
