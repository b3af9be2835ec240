/*
 * Checks the headless host's meshes, messages and node names. The mesh tests mostly start from one
 * small mesh, a quad and a triangle that share an edge, and follow it through transforms,
 * triangulation, face extraction and per-corner normals. Extraction renumbers the vertices of the
 * extracted face, so tests that go on working with that face ask for its vertices again. Scene and
 * message log are shared by the whole process, so tests clear them before use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <set>

#include "headless/Messages.h"
#include "headless/Scene.h"
#include "maya/MFnDependencyNode.h"
#include "maya/MFnMesh.h"
#include "maya/MFnMeshData.h"
#include "maya/MGlobal.h"

namespace {

class HostMesh : public ::testing::Test {
 protected:
  void SetUp() override { headless::Scene::Instance().Clear(); }
  void TearDown() override { headless::Scene::Instance().Clear(); }

  // A unit quad and a triangle beside it: 5 vertices, 2 polygons, 3 triangles.
  static MObject AddQuadAndTriangle(const MMatrix& transform) {
    MPointArray points;
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}}) points.append(x, y, 0);
    MIntArray counts;
    counts.append(4);
    counts.append(3);
    MIntArray connects;
    // The quad is 0,1,2,3 and the triangle 1,4,2; they share vertices 1 and 2, which the
    // extraction tests rely on.
    for (int v : {0, 1, 2, 3, 1, 4, 2}) connects.append(v);
    return headless::Scene::Instance().AddMesh("input", points, counts, connects, transform);
  }
};

TEST_F(HostMesh, WorldPointsApplyTheTransformChain) {
  MObject shape = AddQuadAndTriangle(MMatrix::translation(5, 0, 0));
  ASSERT_FALSE(shape.isNull());
  MFnMesh mesh(shape);
  EXPECT_EQ(mesh.numVertices(), 5);
  MPointArray object, world;
  mesh.getPoints(object, MSpace::kObject);
  mesh.getPoints(world, MSpace::kWorld);
  ASSERT_EQ(world.length(), 5u);
  EXPECT_EQ(object[2], MPoint(1, 1, 0));
  EXPECT_EQ(world[2], MPoint(6, 1, 0));

  // A parent transform above the mesh's own one composes: local first, then parent.
  auto& scene = headless::Scene::Instance();
  auto top = scene.CreateTransform("group", MMatrix::scaling(2, 2, 2));
  auto* meshTransform = headless::As<headless::MeshShapeNode>(shape)->parent;
  meshTransform->parent = top.get();
  mesh.getPoints(world, MSpace::kWorld);
  // Vertex 2 moves from x = 1 to 6 and is then doubled to 12. Scaling first would give 1 * 2 + 5 =
  // 7.
  EXPECT_EQ(world[2], MPoint(12, 2, 0));
}

TEST_F(HostMesh, TrianglesFanEachPolygonInFaceOrder) {
  MFnMesh mesh(AddQuadAndTriangle(MMatrix()));
  MIntArray counts, vertices;
  mesh.getTriangles(counts, vertices);
  // counts holds triangles per polygon: two for the quad, one for the triangle.
  EXPECT_EQ(counts.values(), (std::vector<int>{2, 1}));
  EXPECT_EQ(vertices.values(), (std::vector<int>{0, 1, 2, 0, 2, 3, 1, 4, 2}));
}

TEST_F(HostMesh, CreateWithNullParentAddsATransformAndShape) {
  MFnMeshData dataFn;
  MObject data = dataFn.create();
  MPointArray points;
  for (auto [x, y, z] : {std::tuple{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}) points.append(x, y, z);
  // Four triangles, the faces of a tetrahedron.
  MIntArray counts(4, 3);
  MIntArray connects;
  for (int v : {0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3}) connects.append(v);

  MFnMesh fn(data);
  MStatus status;
  // With a null parent the result is the new transform, not the shape, and fn moves from the data
  // object to the new shape's geometry, as checked below.
  MObject transform = fn.create(4, 4, points, counts, connects, MObject::kNullObj, &status);
  ASSERT_TRUE(status);
  EXPECT_EQ(transform.apiType(), MFn::kTransform);
  auto shapes = headless::Scene::Instance().MeshShapes();
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(fn.geometry(), shapes[0]->geometry.get());
  EXPECT_EQ(fn.numPolygons(), 4);
  EXPECT_FALSE(MGlobal::addToModel(data));  // mesh data is not a DAG node
  EXPECT_TRUE(MGlobal::addToModel(transform));

  // Invalid connectivity is refused.
  MIntArray bad = connects;
  // Only vertices 0 to 3 exist.
  bad[0] = 9;
  fn.create(4, 4, points, counts, bad, MObject::kNullObj, &status);
  EXPECT_EQ(status, MStatus::kInvalidParameter);
}

TEST_F(HostMesh, ExtractFacesSplitsSharedVerticesAndKeepsFaceOrder) {
  MFnMesh mesh(AddQuadAndTriangle(MMatrix()));
  MIntArray faces;
  faces.append(1);
  ASSERT_TRUE(mesh.extractFaces(faces));
  // Five vertices plus one copy each of 1 and 2 make seven.
  EXPECT_EQ(mesh.numVertices(), 7);  // vertices 1 and 2 are shared with the quad
  int tri[3];
  mesh.getPolygonTriangleVertices(1, 0, tri);
  // The copies are 5 and 6, while vertex 4 keeps its number because no other face used it.
  // Comparing sets leaves open which corner got which copy.
  EXPECT_EQ(std::set<int>(tri, tri + 3), (std::set<int>{5, 4, 6}));
  MIntArray quad;
  mesh.getPolygonVertices(0, quad);
  EXPECT_EQ(quad.values(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(mesh.geometry()->ExtractedFaces(), (std::vector<int>{1}));

  MVector normal;
  mesh.getPolygonNormal(1, normal);
  EXPECT_TRUE(normal.isEquivalent(MVector(0, 0, 1)));
  // Uses the vertex numbers read after the extraction; the old 1 and 2 no longer belong to face 1.
  for (int v : tri) ASSERT_TRUE(mesh.setFaceVertexNormal(normal, 1, v));
  EXPECT_FALSE(mesh.setFaceVertexNormal(normal, 1, 0));  // vertex 0 is not on face 1
  EXPECT_EQ(mesh.geometry()->NumFaceVertexNormals(), 3);
  EXPECT_EQ(*mesh.geometry()->FaceVertexNormal(1, tri[0]), MVector(0, 0, 1));
  EXPECT_FALSE(mesh.geometry()->FaceVertexNormal(0, 0).has_value());
}

TEST_F(HostMesh, NormalsSetBeforeAnExtractionFollowTheVertexCopies) {
  MFnMesh mesh(AddQuadAndTriangle(MMatrix()));
  MPoint shared;
  // The position is read before the extraction, because afterwards it is the only way to recognise
  // the copy of vertex 1.
  ASSERT_TRUE(mesh.getPoint(1, shared));
  ASSERT_TRUE(mesh.setFaceVertexNormal(MVector(0, 0, 1), 1, 1));
  ASSERT_TRUE(mesh.setFaceVertexNormal(MVector(0, 1, 0), 1, 4));
  MIntArray faces;
  faces.append(1);
  ASSERT_TRUE(mesh.extractFaces(faces));
  ASSERT_TRUE(mesh.extractFaces(faces));  // again: the face is listed once
  EXPECT_EQ(mesh.geometry()->ExtractedFaces(), (std::vector<int>{1}));

  EXPECT_EQ(mesh.geometry()->NumFaceVertexNormals(), 2);
  EXPECT_FALSE(mesh.geometry()->FaceVertexNormal(1, 1).has_value()) << "vertex 1 now belongs to the quad only";
  EXPECT_EQ(*mesh.geometry()->FaceVertexNormal(1, 4), MVector(0, 1, 0)) << "vertex 4 was not shared";
  int tri[3];
  mesh.getPolygonTriangleVertices(1, 0, tri);
  int copies = 0;
  for (int v : tri) {
    MPoint p;
    mesh.getPoint(v, p);
    // Passes over vertex 4 and the copy of vertex 2, leaving only the copy of vertex 1.
    if (v == 4 || !p.isEquivalent(shared)) continue;
    ++copies;
    EXPECT_EQ(*mesh.geometry()->FaceVertexNormal(1, v), MVector(0, 0, 1));
  }
  EXPECT_EQ(copies, 1);
}

// Normals are stored per corner with runs of equal values shared: every corner
// must still read back exactly what was set last for it, sign of zero included.
TEST_F(HostMesh, FaceVertexNormalsReadBackBitForBit) {
  MFnMesh mesh(AddQuadAndTriangle(MMatrix()));
  // -0.0 compares equal to 0.0, so a store that merges equal values with == could lose the sign.
  const MVector up(0, 0, 1), negativeZero(-0.0, 0, 1), tilted(0.6, 0, 0.8);
  struct Set {
    int face, vertex;
    MVector normal;
  };
  // The same value twice in a row, a value equal but for the sign of zero, a
  // value again after another, and a corner set twice.
  const Set sets[] = {{1, 1, up}, {1, 4, up}, {1, 2, negativeZero}, {0, 0, tilted}, {0, 1, up}, {0, 2, tilted},
                      {0, 0, up}};
  for (const Set& set : sets) ASSERT_TRUE(mesh.setFaceVertexNormal(set.normal, set.face, set.vertex));
  const auto expectBits = [&](int face, int vertex, const MVector& expected) {
    const std::optional<MVector> got = mesh.geometry()->FaceVertexNormal(face, vertex);
    ASSERT_TRUE(got.has_value()) << face << "/" << vertex;
    // Compares bytes, since == would accept either zero.
    EXPECT_EQ(std::memcmp(&*got, &expected, sizeof expected), 0) << face << "/" << vertex;
  };
  expectBits(1, 1, up);
  expectBits(1, 4, up);
  expectBits(1, 2, negativeZero);
  // The last of the two values set for this corner wins: tilted was replaced by up.
  expectBits(0, 0, up);
  expectBits(0, 1, up);
  expectBits(0, 2, tilted);
  EXPECT_FALSE(mesh.geometry()->FaceVertexNormal(0, 3).has_value());
  EXPECT_FALSE(mesh.geometry()->FaceVertexNormal(0, 4).has_value()) << "vertex 4 is not on the quad";
  EXPECT_FALSE(mesh.geometry()->FaceVertexNormal(2, 1).has_value()) << "there is no face 2";
  // Seven calls, but corner 0/0 was set twice, so six corners have a normal.
  EXPECT_EQ(mesh.geometry()->NumFaceVertexNormals(), 6);
  MVector read;
  ASSERT_TRUE(mesh.getFaceVertexNormal(1, 2, read));
  EXPECT_TRUE(std::signbit(read.x));
}

TEST(HostMessages, DisplayErrorIsLoggedForReaders) {
  headless::ClearMessages();
  // Capturing must start before the call, as the message is written to stderr right away.
  testing::internal::CaptureStderr();
  MGlobal::displayError("Sampler:: input mesh is degenerate");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Sampler:: input mesh is degenerate\n");
  ASSERT_EQ(headless::Messages().size(), 1u);
  EXPECT_EQ(headless::Messages()[0].kind, headless::MessageKind::kError);
  // The log keeps the bare text; the "Error: " prefix and the line break belong to stderr only.
  EXPECT_EQ(headless::Messages()[0].text, "Sampler:: input mesh is degenerate");
}

}  // namespace

namespace {

// Created nodes get a number from 1 appended to the base name. A rename instead keeps the wanted
// name when it is free and adds a number only on a clash, so the second seed3Fragment becomes
// seed3Fragment1. The old name stops finding the node.
TEST(HostScene, RenameKeepsNamesUnique) {
  auto& scene = headless::Scene::Instance();
  scene.Clear();
  MFnDependencyNode a(MObject(scene.CreateTransform("polySurface")));
  MFnDependencyNode b(MObject(scene.CreateTransform("polySurface")));
  EXPECT_EQ(a.name(), MString("polySurface1"));
  EXPECT_EQ(b.name(), MString("polySurface2"));
  EXPECT_EQ(a.setName("seed3Fragment"), MString("seed3Fragment"));
  EXPECT_EQ(b.setName("seed3Fragment"), MString("seed3Fragment1"));
  EXPECT_TRUE(scene.FindNode("seed3Fragment1"));
  EXPECT_FALSE(scene.FindNode("polySurface2"));
  scene.Clear();
}

}  // namespace
