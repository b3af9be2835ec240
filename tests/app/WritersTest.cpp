// Fragment files: structure of each format, read back through the importer,
// determinism, the same bytes for every thread count and every path through
// the writers, split outputs and safe writes.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <nlohmann/json.hpp>
#include <charconv>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "Fixtures.h"
#include "app/AtomicFile.h"
#include "app/DemoMesh.h"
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
  // Each half's eight corners once; its six axis normals (cap included) once.
  EXPECT_EQ(Lines(obj, "v ").size(), 16u);
  EXPECT_EQ(Lines(obj, "vn ").size(), 12u);
  EXPECT_EQ(Lines(obj, "# ").front(), "# klastor: 2 fragments");
  const std::string mtl = ReadBytes(dir / "halves.mtl");
  EXPECT_EQ(Lines(mtl, "newmtl "), (std::vector<std::string>{"newmtl exterior", "newmtl interior"}));
}

TEST(Writers, CapTrianglesAreFlatShaded) {
  // Cap corners carry the face normal, one normal for the whole cut face; the
  // box's exterior corners keep hard edges too (90 degrees is past the crease
  // angle), so all normals are axis vectors. Positions are the fragment's own.
  const std::vector<app::Fragment> halves = MakeTwoHalves();
  const std::vector<app::ShadedFragment> shaded = app::ShadeFragments(halves);
  EXPECT_EQ(shaded[0].positions, halves[0].mesh.points);
  const app::ShadedPart& cap = shaded[0].interior;
  ASSERT_EQ(cap.triangles.size(), 2u);
  EXPECT_EQ(cap.triangles[0], halves[0].mesh.triangles[10]);
  for (const auto& corners : cap.cornerNormals) {
    for (const int n : corners) EXPECT_EQ(n, cap.cornerNormals[0][0]);
  }
  EXPECT_EQ(shaded[0].normals[static_cast<size_t>(cap.cornerNormals[0][0])], (Vec3d{1, 0, 0}));
  EXPECT_EQ(shaded[0].normals.size(), 6u);
  for (const Vec3d& n : shaded[0].normals) EXPECT_NEAR(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1.0, 1e-12);
}

TEST(Writers, CapTrianglesOfOneCutShareANormalDespiteRounding) {
  // A fan of cap triangles on a tilted plane: their computed normals differ in
  // the last bits, yet they share one normal; a second plane gets its own.
  app::Fragment fan;
  const Vec3d u = Normalized(Vec3d{1, 0.3, 0.7}), v = Normalized(Cross(u, Vec3d{0.2, 1, 0.1}));
  fan.mesh.points.push_back({0.1, 0.2, 0.3});
  for (int i = 0; i < 12; ++i) {
    const double angle = 0.5 * i;
    fan.mesh.points.push_back(fan.mesh.points[0] + u * std::cos(angle) * (1 + 0.1 * i) + v * std::sin(angle) * 0.7);
  }
  for (int i = 1; i < 12; ++i) fan.mesh.triangles.push_back({0, i, i + 1});
  fan.mesh.points.push_back({5, 5, 5});
  fan.mesh.triangles.push_back({0, 1, 13});
  fan.capFlags.assign(fan.mesh.triangles.size(), 1);
  const app::ShadedFragment shaded = app::ShadeFragment(fan, 0);
  std::set<int> fanNormals;
  for (size_t t = 0; t + 1 < shaded.interior.cornerNormals.size(); ++t) fanNormals.insert(shaded.interior.cornerNormals[t][0]);
  EXPECT_EQ(fanNormals.size(), 1u);
  EXPECT_EQ(shaded.normals.size(), 2u);
  EXPECT_NEAR(Dot(shaded.normals[0], Normalized(Cross(u, v))), 1.0, 1e-12);
}

TEST(Writers, ExteriorIsSmoothWithinTheCreaseAngle) {
  // A shallow roof: two triangles meeting at 10 degrees share their ridge normals.
  app::Fragment roof;
  roof.mesh.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.0875}, {0, 1, 0.0875}, {0, 2, 0}, {1, 2, 0}};
  roof.mesh.triangles = {{0, 1, 2}, {0, 2, 3}, {3, 2, 5}, {3, 5, 4}};
  roof.capFlags.assign(4, 0);
  const app::ShadedFragment shaded = app::ShadeFragment(roof, 0);
  // No corner split: every corner at a point names the same normal.
  std::map<int, std::set<int>> normalsAtPoint;
  for (size_t t = 0; t < shaded.exterior.triangles.size(); ++t) {
    for (int c = 0; c < 3; ++c) normalsAtPoint[shaded.exterior.triangles[t][c]].insert(shaded.exterior.cornerNormals[t][c]);
  }
  EXPECT_EQ(normalsAtPoint.size(), 6u);
  for (const auto& [point, normals] : normalsAtPoint) EXPECT_EQ(normals.size(), 1u) << point;
  EXPECT_TRUE(shaded.interior.triangles.empty());
}

TEST(Writers, EveryFormatReadsBackAsTheSameFragments) {
  const std::vector<app::Fragment> halves = MakeTwoHalves();
  for (const OutputFormat format : {OutputFormat::kObj, OutputFormat::kGlb, OutputFormat::kPly, OutputFormat::kStl}) {
    TempDir dir;
    const std::string name = std::string("halves.") + app::FormatExtension(format);
    app::WriteFragments(halves, format, dir / name, false);
    // The halves stay apart, each closed, where the format can tell them
    // apart; STL cannot, and its weld joins them at the cut face's four points.
    const app::TriangleMesh mesh = app::ImportMesh(dir / name).mesh;
    const bool apart = format != OutputFormat::kStl;
    EXPECT_EQ(mesh.triangles.size(), 24u) << name;
    EXPECT_EQ(mesh.points.size(), apart ? 16u : 12u) << name;
    EXPECT_EQ(app::IsClosed(mesh), apart) << name;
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
  const nlohmann::json document = app_test::GlbJson(glb);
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

app::Fragment FragmentOf(app::TriangleMesh mesh, const std::function<bool(const Vec3d&)>& isCap) {
  app::Fragment fragment;
  for (const auto& t : mesh.triangles) {
    const Vec3d centre = (mesh.points[t[0]] + mesh.points[t[1]] + mesh.points[t[2]]) * (1.0 / 3.0);
    fragment.capFlags.push_back(isCap(centre) ? 1 : 0);
  }
  fragment.mesh = std::move(mesh);
  return fragment;
}

app::TriangleMesh Moved(app::TriangleMesh mesh, double scale, const Vec3d& offset) {
  for (Vec3d& p : mesh.points) p = p * scale + offset;
  return mesh;
}

struct FragmentSet {
  const char* name;
  std::vector<app::Fragment> fragments;
};

// Inputs that reach each rule of the layouts: smooth and flat parts, parts
// missing, pivots near the origin (no node transform), coordinates far out,
// -0 coordinates, and points that become the same floats.
std::vector<FragmentSet> IdentityCases() {
  const app::TriangleMesh rock = app::MakeRockMesh(4);  // 5120 triangles: the OBJ passes the 1 MiB output chunk
  const auto band = [](const Vec3d& c) { return c.z > 0.3; };
  const auto none = [](const Vec3d&) { return false; };
  const auto all = [](const Vec3d&) { return true; };
  std::vector<FragmentSet> cases;
  cases.push_back({"two halves", MakeTwoHalves()});
  cases.push_back({"no fragments", {}});
  cases.push_back({"an empty fragment", {app::Fragment{}, MakeTwoHalves()[1]}});
  cases.push_back({"rocks with a cap band", {FragmentOf(rock, band), FragmentOf(Moved(rock, 3.0, {1000, -20, 0.5}), band),
                                             FragmentOf(Moved(app::MakeRockMesh(2), 0.5, {2, 2, 2}), none)}});
  cases.push_back({"pivots near the origin", {FragmentOf(Moved(rock, 0.001, {}), band),
                                              FragmentOf(Moved(app::MakeRockMesh(1), 0.01, {0.004, -0.009, 0.0}), all),
                                              FragmentOf(Moved(app::MakeRockMesh(1), 0.01, {0.0, 0.0, 0.011}), band)}});
  // -0 corners, and a second copy of the rock with its points moved by less
  // than half a float step, each its own way: most points become the same
  // floats as their twins, with normals a little off.
  app::TriangleMesh doubled = app::MakeRockMesh(2);
  app::TriangleMesh shifted = doubled;
  for (size_t i = 0; i < shifted.points.size(); ++i) {
    const double step = 1e-8 * static_cast<double>(static_cast<int>(i * 7 % 5) - 2);
    shifted.points[i] = shifted.points[i] + Vec3d{step, -step, 0.5 * step};
  }
  const int base = static_cast<int>(doubled.points.size());
  doubled.points.insert(doubled.points.end(), shifted.points.begin(), shifted.points.end());
  for (const auto& t : shifted.triangles) doubled.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
  cases.push_back({"coincident vertices and -0", {FragmentOf(doubled, band),
                                                  FragmentOf(app_test::MakeBox({-0.0, -0.0, -0.0}, {1, 1, 1}), band)}});
  // More fragments than worker threads hold at once, all but every fifth cut
  // through, so that blocks are formatted out of order and written in order.
  std::vector<app::Fragment> many;
  for (int k = 0; k < 40; ++k) {
    many.push_back(FragmentOf(Moved(app::MakeRockMesh(1), 1.0 + 0.01 * k, {3.0 * k, 0.5 * k, -1.0 * k}),
                              k % 5 == 0 ? none : band));
  }
  cases.push_back({"forty fragments", std::move(many)});
  return cases;
}

// Offset of the first differing byte, or -1.
long long FirstDifference(const std::string& a, const std::string& b) {
  const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return ia == a.end() && ib == b.end() ? -1 : static_cast<long long>(ia - a.begin());
}

TEST(Writers, StreamedFilesAreTheSameOnEveryPathAndThreadCount) {
  for (const FragmentSet& set : IdentityCases()) {
    const std::vector<app::ShadedFragment> shaded = app::ShadeFragments(set.fragments);
    for (const OutputFormat format : {OutputFormat::kObj, OutputFormat::kGlb, OutputFormat::kPly, OutputFormat::kStl}) {
      // From fragments shaded beforehand, on the calling thread: the reference.
      app::StringOutput reference;
      app::WriteFormat(reference, app::ShadedFragments(shaded), format, "pieces.mtl");
      const std::string expected = reference.Take();
      // One thread, and three: blocks are then shaded and encoded on workers.
      for (const int threads : {1, 3}) {
        const std::string label = std::string(set.name) + " as " + app::FormatExtension(format) + " on " +
                                  std::to_string(threads) + " threads";
        // Through a file, fragments shaded as they are written.
        TempDir dir;
        const std::string name = std::string("pieces.") + app::FormatExtension(format);
        app::WriteFragments(set.fragments, format, dir / name, false, threads);
        const std::string written = ReadBytes(dir / name);
        EXPECT_EQ(written.size(), expected.size()) << label;
        EXPECT_EQ(FirstDifference(written, expected), -1) << label;
        // In memory, as EncodeFragments gives it.
        const auto encoded = app::EncodeFragments(set.fragments, format, name, false, threads);
        EXPECT_EQ(FirstDifference(encoded.back().bytes, expected), -1) << label << " in memory";
      }
    }
  }
}

TEST(Writers, SplitFilesAreTheFragmentsWrittenOneByOne) {
  const FragmentSet set = IdentityCases()[4];
  for (const OutputFormat format : {OutputFormat::kObj, OutputFormat::kGlb, OutputFormat::kPly, OutputFormat::kStl}) {
    TempDir dir;
    const auto written = app::WriteFragments(set.fragments, format, dir / "pieces", true);
    const size_t first = format == OutputFormat::kObj ? 1 : 0;
    ASSERT_EQ(written.size(), first + set.fragments.size()) << app::FormatExtension(format);
    for (size_t k = 0; k < set.fragments.size(); ++k) {
      const std::vector<app::ShadedFragment> one = {app::ShadeFragment(set.fragments[k], static_cast<int>(k))};
      app::StringOutput expected;
      app::WriteFormat(expected, app::ShadedFragments(one), format, "fragments.mtl");
      EXPECT_EQ(FirstDifference(ReadBytes(written[first + k]), expected.Take()), -1) << app::FormatExtension(format) << " " << k;
    }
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
