// Fragment files: structure of each format, read back through Assimp,
// determinism, split outputs and safe writes.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <nlohmann/json.hpp>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "Fixtures.h"
#include "app/AtomicFile.h"
#include "app/ExitCodes.h"
#include "app/MeshImport.h"
#include "app/Writers.h"

namespace {

using app::OutputFormat;
using app_test::MakeTwoHalves;
using app_test::ReadBytes;
using app_test::TempDir;

std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  }
  return found;
}

TEST(Writers, ObjHasOneObjectPerFragmentWithBothMaterials) {
  TempDir dir;
  const auto written = app::WriteFragments(MakeTwoHalves(), OutputFormat::kObj, dir / "halves.obj", false);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0], dir / "halves.mtl");
  const std::string obj = ReadBytes(dir / "halves.obj");
  EXPECT_EQ(Lines(obj, "o "), (std::vector<std::string>{"o fragment_0", "o fragment_1"}));
  EXPECT_EQ(Lines(obj, "mtllib "), (std::vector<std::string>{"mtllib halves.mtl"}));
  EXPECT_EQ(Lines(obj, "usemtl "),
            (std::vector<std::string>{"usemtl exterior", "usemtl interior", "usemtl exterior", "usemtl interior"}));
  EXPECT_EQ(Lines(obj, "f ").size(), 24u);
  const std::string mtl = ReadBytes(dir / "halves.mtl");
  EXPECT_EQ(Lines(mtl, "newmtl "), (std::vector<std::string>{"newmtl exterior", "newmtl interior"}));
}

TEST(Writers, CapTrianglesAreFlatShaded) {
  // Cap corners carry the face normal; the box's exterior corners keep hard
  // edges too (90 degrees is past the crease angle), so all normals are axis vectors.
  const std::vector<app::ShadedFragment> shaded = app::ShadeFragments(MakeTwoHalves());
  const app::ShadedPart& cap = shaded[0].interior;
  ASSERT_EQ(cap.triangles.size(), 2u);
  EXPECT_EQ(cap.positions.size(), 6u);
  for (const Vec3d& n : cap.normals) EXPECT_EQ(n, (Vec3d{1, 0, 0}));
  for (const Vec3d& n : shaded[0].exterior.normals) EXPECT_NEAR(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1.0, 1e-12);
}

TEST(Writers, ExteriorIsSmoothWithinTheCreaseAngle) {
  // A shallow roof: two triangles meeting at 10 degrees share their ridge normals.
  app::Fragment roof;
  roof.mesh.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.0875}, {0, 1, 0.0875}, {0, 2, 0}, {1, 2, 0}};
  roof.mesh.triangles = {{0, 1, 2}, {0, 2, 3}, {3, 2, 5}, {3, 5, 4}};
  roof.capFlags.assign(4, 0);
  const app::ShadedFragment shaded = app::ShadeFragment(roof, 0);
  EXPECT_EQ(shaded.exterior.positions.size(), 6u);  // no corner split
  EXPECT_TRUE(shaded.interior.triangles.empty());
}

TEST(Writers, EveryFormatReadsBackAsTheSameFragments) {
  const std::vector<app::Fragment> halves = MakeTwoHalves();
  for (const OutputFormat format : {OutputFormat::kObj, OutputFormat::kGlb, OutputFormat::kPly, OutputFormat::kStl}) {
    TempDir dir;
    const std::string name = std::string("halves.") + app::FormatExtension(format);
    app::WriteFragments(halves, format, dir / name, false);
    // Welded back into one mesh: the two halves share the cut face's four points.
    const app::TriangleMesh mesh = app::ImportMesh(dir / name).mesh;
    EXPECT_EQ(mesh.triangles.size(), 24u) << name;
    EXPECT_EQ(mesh.points.size(), 12u) << name;
    const app::Box box = app::ComputeBox(mesh.points);
    EXPECT_EQ(box.min, (Vec3d{0, 0, 0})) << name;
    EXPECT_EQ(box.max, (Vec3d{2, 1, 1})) << name;
    EXPECT_NEAR(app::SignedVolume(mesh), 2.0, 1e-6) << name;
  }
}

TEST(Writers, GlbNodesAreTranslatedToTheirCentroids) {
  TempDir dir;
  app::WriteFragments(MakeTwoHalves(), OutputFormat::kGlb, dir / "halves.glb", false);
  const std::string glb = ReadBytes(dir / "halves.glb");
  ASSERT_GE(glb.size(), 20u);
  EXPECT_EQ(glb.substr(0, 4), "glTF");
  uint32_t length, jsonLength;
  std::memcpy(&length, glb.data() + 8, 4);
  std::memcpy(&jsonLength, glb.data() + 12, 4);
  EXPECT_EQ(length, glb.size());
  EXPECT_EQ(jsonLength % 4, 0u);
  const nlohmann::json document = nlohmann::json::parse(glb.substr(20, jsonLength));
  std::map<std::string, std::vector<double>> translations;
  for (const auto& node : document["nodes"]) {
    EXPECT_FALSE(node.contains("matrix")) << node.dump();
    if (node.contains("translation")) translations[node["name"]] = node["translation"].get<std::vector<double>>();
  }
  EXPECT_EQ(translations["fragment_0"], (std::vector<double>{0.5, 0.5, 0.5}));
  EXPECT_EQ(translations["fragment_1"], (std::vector<double>{1.5, 0.5, 0.5}));
  std::set<std::string> materials;
  for (const auto& m : document["materials"]) materials.insert(m["name"].get<std::string>());
  EXPECT_EQ(materials, (std::set<std::string>{"exterior", "interior"}));

  // Vertices are stored relative to the pivot: fragment_1's local box is centred.
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile((dir / "halves.glb").string(), 0);
  ASSERT_NE(scene, nullptr);
  const aiNode* node = scene->mRootNode->FindNode("fragment_1");
  ASSERT_NE(node, nullptr);
  ASSERT_GT(node->mNumMeshes, 0u);
  const aiMesh* mesh = scene->mMeshes[node->mMeshes[0]];
  for (unsigned v = 0; v < mesh->mNumVertices; ++v) EXPECT_EQ(std::fabs(mesh->mVertices[v].x), 0.5f);
}

TEST(Writers, SameFragmentsGiveIdenticalBytes) {
  for (const OutputFormat format : {OutputFormat::kObj, OutputFormat::kGlb, OutputFormat::kPly, OutputFormat::kStl}) {
    const auto first = app::EncodeFragments(MakeTwoHalves(), format, "out", false);
    const auto second = app::EncodeFragments(MakeTwoHalves(), format, "out", false);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].bytes, second[i].bytes) << app::FormatExtension(format);
  }
}

TEST(Writers, SplitWritesOneFilePerFragmentIntoADirectory) {
  TempDir dir;
  const auto written = app::WriteFragments(MakeTwoHalves(), OutputFormat::kObj, dir / "pieces", true);
  EXPECT_EQ(written, (std::vector<std::filesystem::path>{dir / "pieces" / "fragments.mtl",
                                                          dir / "pieces" / "fragment_0.obj",
                                                          dir / "pieces" / "fragment_1.obj"}));
  const app::TriangleMesh piece = app::ImportMesh(dir / "pieces" / "fragment_1.obj").mesh;
  EXPECT_TRUE(app::IsClosed(piece));
  EXPECT_EQ(app::ComputeBox(piece.points).min, (Vec3d{1, 0, 0}));
}

TEST(Writers, FormatNames) {
  EXPECT_EQ(app::ParseOutputFormat("GLB"), OutputFormat::kGlb);
  EXPECT_EQ(app::ParseOutputFormat("stl"), OutputFormat::kStl);
  EXPECT_FALSE(app::ParseOutputFormat("fbx").has_value());
}

TEST(AtomicFile, FailedWritesLeaveNothingBehind) {
  TempDir dir;
  app_test::WriteText(dir / "keep.obj", "old");
  std::filesystem::create_directory(dir / "adir");
  struct Case {
    const char* name;
    std::filesystem::path target;
  };
  const Case cases[] = {
      {"missing directory", dir / "absent" / "x.obj"},
      {"target is a directory", dir / "adir"},
  };
  for (const Case& c : cases) {
    try {
      app::WriteFileAtomically(c.target, "new");
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const app::AppError& error) {
      EXPECT_EQ(error.code(), app::kExitOutput) << c.name;
      EXPECT_NE(std::string(error.what()).find(c.target.string()), std::string::npos) << c.name;
    }
  }
  app::WriteFileAtomically(dir / "keep.obj", "new");
  EXPECT_EQ(ReadBytes(dir / "keep.obj"), "new");
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) entries += entry.exists() ? 1 : 0;
  EXPECT_EQ(entries, 2);  // keep.obj and adir: no temporaries left
}

TEST(AtomicFile, SplitOutputOverAFileIsRefused) {
  TempDir dir;
  app_test::WriteText(dir / "pieces", "a file");
  try {
    app::WriteFragments(MakeTwoHalves(), OutputFormat::kObj, dir / "pieces", true);
    ADD_FAILURE() << "accepted";
  } catch (const app::AppError& error) {
    EXPECT_EQ(error.code(), app::kExitOutput);
  }
  EXPECT_EQ(ReadBytes(dir / "pieces"), "a file");
}

}  // namespace
