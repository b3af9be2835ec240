// Mesh import: every input format, welding at seams, and every refusal.
#include <gtest/gtest.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <cmath>

#include "Fixtures.h"
#include "app/ExitCodes.h"
#include "app/MeshImport.h"

namespace {

using app_test::TempDir;
using app_test::WriteText;

// The unit cube with every face carrying its own four vertices, normals and UVs,
// as exporters write meshes with hard edges and UV seams.
const char* kSeamCubeObj = R"(# unit cube, split at every edge
v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
v 0 0 1
v 1 0 1
v 1 1 1
v 0 1 1
vt 0 0
vt 1 0
vt 1 1
vt 0 1
vn 0 0 -1
vn 0 0 1
vn 0 -1 0
vn 0 1 0
vn -1 0 0
vn 1 0 0
f 1/1/1 4/2/1 3/3/1 2/4/1
f 5/1/2 6/2/2 7/3/2 8/4/2
f 1/1/3 2/2/3 6/3/3 5/4/3
f 4/1/4 8/2/4 7/3/4 3/4/4
f 1/1/5 5/2/5 8/3/5 4/4/5
f 2/1/6 3/2/6 7/3/6 6/4/6
)";

void ExpectUnitCube(const app::TriangleMesh& mesh, const std::string& label) {
  EXPECT_EQ(mesh.points.size(), 8u) << label;
  EXPECT_EQ(mesh.triangles.size(), 12u) << label;
  EXPECT_TRUE(app::IsClosed(mesh)) << label;
  const app::Box box = app::ComputeBox(mesh.points);
  const double size = box.Size().x;
  EXPECT_GT(size, 0.0) << label;
  // Some formats carry a unit scale; the shape must be the cube whatever the unit.
  EXPECT_NEAR(app::SignedVolume(mesh), size * size * size, 1e-6 * size * size * size) << label;
}

TEST(MeshImport, ObjWithSeamsIsWeldedIntoOneClosedSurface) {
  TempDir dir;
  WriteText(dir / "cube.obj", kSeamCubeObj);
  ExpectUnitCube(app::ImportMesh(dir / "cube.obj").mesh, "obj");
}

TEST(MeshImport, EveryFormatReadsTheSameCube) {
  TempDir dir;
  WriteText(dir / "cube.obj", kSeamCubeObj);
  WriteText(dir / "cube.off", "OFF\n8 6 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 0 1\n1 0 1\n1 1 1\n0 1 1\n"
                              "4 0 3 2 1\n4 4 5 6 7\n4 0 1 5 4\n4 3 7 6 2\n4 0 4 7 3\n4 1 2 6 5\n");
  // The other formats come from Assimp's own exporters, so they hold what real tools write.
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile((dir / "cube.obj").string(), 0);
  ASSERT_NE(scene, nullptr);
  Assimp::Exporter exporter;
  const std::pair<const char*, const char*> exports[] = {
      {"plyb", "cube.ply"}, {"stl", "cube.stl"}, {"glb2", "cube.glb"}, {"gltf2", "cube.gltf"}, {"fbxa", "cube.fbx"}};
  for (const auto& [id, name] : exports) {
    ASSERT_EQ(exporter.Export(scene, id, (dir / name).string()), aiReturn_SUCCESS) << name;
  }
  for (const char* name : {"cube.obj", "cube.off", "cube.ply", "cube.stl", "cube.glb", "cube.gltf", "cube.fbx"}) {
    ExpectUnitCube(app::ImportMesh(dir / name).mesh, name);
  }
}

TEST(MeshImport, NodeTransformsAreApplied) {
  TempDir dir;
  // A glTF node that moves the mesh by (10, 0, 0).
  WriteText(dir / "cube.obj", kSeamCubeObj);
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile((dir / "cube.obj").string(), 0);
  ASSERT_NE(scene, nullptr);
  aiScene* copy = nullptr;
  aiCopyScene(scene, &copy);
  copy->mRootNode->mTransformation.a4 = 10.0f;
  Assimp::Exporter exporter;
  ASSERT_EQ(exporter.Export(copy, "glb2", (dir / "moved.glb").string()), aiReturn_SUCCESS);
  aiFreeScene(copy);
  const app::Box box = app::ComputeBox(app::ImportMesh(dir / "moved.glb").mesh.points);
  EXPECT_NEAR(box.min.x, 10.0, 1e-6);
  EXPECT_NEAR(box.max.x, 11.0, 1e-6);
}

TEST(MeshImport, BadInputsAreRefusedWithTheirCodeAndTheFileName) {
  struct Case {
    const char* name;
    const char* file;  // written unless null content
    const char* content;
    app::ExitCode code;
    const char* message;
  };
  const char* ply = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                    "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 5\n";
  const Case cases[] = {
      {"missing file", "absent.obj", nullptr, app::kExitInputUnreadable, "no such file"},
      {"unknown extension", "mesh.xyz", "1 2 3\n", app::kExitInputFormat, "unknown mesh format 'xyz'"},
      {"no extension", "mesh", "v 0 0 0\n", app::kExitInputFormat, "unknown mesh format '(none)'"},
      {"garbage", "mesh.stl", "this is not a mesh", app::kExitInputFormat, "cannot read mesh"},
      {"empty obj", "mesh.obj", "", app::kExitInputFormat, "cannot read mesh"},
      {"only points", "mesh.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n", app::kExitInvalidMesh, "holds no triangles"},
      {"only a line", "mesh.obj", "v 0 0 0\nv 1 0 0\nl 1 2\n", app::kExitInvalidMesh, "holds no triangles"},
      {"nan", "mesh.obj", "v 0 0 0\nv nan 0 0\nv 0 1 0\nf 1 2 3\n", app::kExitInvalidMesh, "non-finite coordinate"},
      {"inf", "mesh.obj", "v 0 0 0\nv 1e999 0 0\nv 0 1 0\nf 1 2 3\n", app::kExitInvalidMesh, "non-finite coordinate"},
      {"obj index out of range", "mesh.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 7\n", app::kExitInvalidMesh,
       "vertex index out of range"},
      {"ply index out of range", "mesh.ply", ply, app::kExitInvalidMesh, "uses vertex index 5, out of range"},
      {"off index out of range", "mesh.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 9\n", app::kExitInvalidMesh,
       "out of range"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.content) WriteText(dir / c.file, c.content);
    try {
      app::ImportMesh(dir / c.file);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const app::AppError& error) {
      EXPECT_EQ(error.code(), c.code) << c.name << ": " << error.what();
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.name << ": " << error.what();
      EXPECT_NE(std::string(error.what()).find(c.file), std::string::npos) << c.name << ": " << error.what();
    }
  }
}

TEST(MeshImport, ADirectoryIsNotAMesh) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder.obj");
  try {
    app::ImportMesh(dir / "folder.obj");
    ADD_FAILURE() << "accepted";
  } catch (const app::AppError& error) {
    EXPECT_EQ(error.code(), app::kExitInputUnreadable);
  }
}

}  // namespace
