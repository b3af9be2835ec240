// The tool's post steps on fragments built by hand: islands keep their seed and
// cap flags, the result is the same for every thread count, the physics reach
// the report and the GLB node extras, and hulls are written under their names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

#include "Fixtures.h"
#include "app/PostSteps.h"
#include "app/Report.h"

namespace {

using app::Fragment;
using app_test::MakeBox;
using app_test::TempDir;

// Two boxes apart in one fragment (a cell across a gap), flags marking a few triangles.
Fragment TwoShells(int seed) {
  Fragment f;
  f.seedIndex = seed;
  f.mesh = MakeBox({0, 0, 0}, {1, 1, 1});
  const app::TriangleMesh far = MakeBox({3, 0, 0}, {4, 2, 1});
  // A box has 8 points and the far box's points are appended after the first box's, so its indices
  // move up by 8.
  for (const auto& t : far.triangles) f.mesh.triangles.push_back({t[0] + 8, t[1] + 8, t[2] + 8});
  f.mesh.points.insert(f.mesh.points.end(), far.points.begin(), far.points.end());
  f.capFlags.assign(24, 0);
  // Triangle 3 belongs to the first box. Triangles 13 and 14 are the far box's 1 and 2 once the
  // first box's 12 are taken off, which is where the island test looks for them.
  f.capFlags[3] = f.capFlags[13] = f.capFlags[14] = 1;
  return f;
}

std::vector<Fragment> Inputs() {
  std::vector<Fragment> fragments = app_test::MakeTwoHalves();
  // The two-shell fragment sits in the middle, so splitting it shifts the half behind it. Any
  // result stored under the input index instead of the output position would show up there.
  fragments.insert(fragments.begin() + 1, TwoShells(5));
  return fragments;
}

TEST(PostSteps, IslandsKeepTheirSeedAndCapFlags) {
  const std::vector<Fragment> pieces = app::SplitFragmentIslands(TwoShells(5));
  ASSERT_EQ(pieces.size(), 2u);
  for (const Fragment& piece : pieces) {
    EXPECT_EQ(piece.seedIndex, 5);
    EXPECT_TRUE(app::IsClosed(piece.mesh));
    // Each piece carries only its own points, renumbered, and not the 16 of the fragment it came
    // from.
    EXPECT_EQ(piece.mesh.points.size(), 8u);
    ASSERT_EQ(piece.capFlags.size(), 12u);
  }
  EXPECT_EQ(pieces[0].capFlags[3], 1);
  EXPECT_EQ(pieces[1].capFlags[1] + pieces[1].capFlags[2], 2);
  // The total matters as well as the position: a flag copied from the other island would make this
  // more than one.
  EXPECT_EQ(std::count(pieces[0].capFlags.begin(), pieces[0].capFlags.end(), 1), 1);
  // The near box has volume 1 and the far one 1 x 2 x 1 = 2.
  EXPECT_NEAR(app::SignedVolume(pieces[0].mesh) + app::SignedVolume(pieces[1].mesh), 3.0, 1e-12);
}

TEST(PostSteps, SameResultForEveryThreadCountWithPhysicsAndHulls) {
  app::PostOptions options;
  options.density = 2.5;
  options.hulls = true;
  // The single-threaded run is checked against known values first and then serves as the reference
  // for the other thread counts.
  const app::PostResult one = app::RunPostSteps(Inputs(), options, 1);
  ASSERT_EQ(one.fragments.size(), 4u);  // half, two islands, half
  ASSERT_EQ(one.hulls.size(), 4u);
  const int seeds[] = {0, 5, 5, 1};
  for (size_t k = 0; k < 4; ++k) {
    const Fragment& f = one.fragments[k];
    EXPECT_EQ(f.seedIndex, seeds[k]);
    ASSERT_TRUE(f.physics);
    EXPECT_NEAR(f.physics->mass, 2.5 * app::SignedVolume(f.mesh), 1e-12);
    // Box fragments: the hull is the box itself.
    EXPECT_NEAR(app::SignedVolume(one.hulls[k]), app::SignedVolume(f.mesh), 1e-12);
  }
  for (const int threads : {2, 4, 0}) {
    const app::PostResult many = app::RunPostSteps(Inputs(), options, threads);
    ASSERT_EQ(many.fragments.size(), one.fragments.size());
    // These comparisons are exact, with no tolerance. Neither the order of the pieces nor the
    // order of any floating-point sum may depend on how the work is shared out.
    for (size_t k = 0; k < one.fragments.size(); ++k) {
      EXPECT_EQ(many.fragments[k].mesh.points, one.fragments[k].mesh.points);
      EXPECT_EQ(many.fragments[k].mesh.triangles, one.fragments[k].mesh.triangles);
      EXPECT_EQ(many.fragments[k].capFlags, one.fragments[k].capFlags);
      EXPECT_EQ(many.fragments[k].physics->inertia, one.fragments[k].physics->inertia);
      EXPECT_EQ(many.hulls[k].points, one.hulls[k].points);
    }
  }
  options.islandSplit = false;
  options.hulls = false;
  const app::PostResult whole = app::RunPostSteps(Inputs(), options, 1);
  EXPECT_EQ(whole.fragments.size(), 3u);
  EXPECT_TRUE(whole.hulls.empty());
  // Without the split the middle fragment stays whole, and its physics cover both boxes: 1 + 2 =
  // 3.
  EXPECT_NEAR(whole.fragments[1].physics->volume, 3.0, 1e-12);
}

TEST(PostSteps, ReportAndGlbCarryThePhysics) {
  const app::PostResult post = app::RunPostSteps(Inputs(), {}, 1);
  const app::TriangleMesh input = MakeBox({0, 0, 0}, {2, 1, 1});
  app::RunSummary summary;
  summary.input = &input;
  // Six seeds make index 5, the highest used by the fragments, a real seed.
  summary.seeds.resize(6);
  summary.fragments = &post.fragments;
  const nlohmann::ordered_json report = app::BuildReport(summary);
  // Islands are numbered from 0 within their fragment, so only the second piece of the split one
  // gets a 1.
  const int islands[] = {0, 0, 1, 0};
  for (size_t k = 0; k < 4; ++k) {
    const auto& entry = report["fragments"][k];
    EXPECT_EQ(entry["island"], islands[k]) << k;
    EXPECT_EQ(entry["physics"]["mass"].get<double>(), post.fragments[k].physics->mass);
    EXPECT_EQ(entry["physics"]["inertia"][0][0].get<double>(), post.fragments[k].physics->inertia[0][0]);
  }
  // The half box [0,1]^3 at density 1: I_xx = (1 + 1) / 12.
  EXPECT_NEAR(report["fragments"][0]["physics"]["inertia"][0][0].get<double>(), 1.0 / 6.0, 1e-12);
  EXPECT_EQ(report["fragments"][0]["physics"]["boundingBox"]["max"], nlohmann::ordered_json::array({1.0, 1.0, 1.0}));

  const std::vector<app::EncodedFile> files =
      app::EncodeFragments(post.fragments, app::OutputFormat::kGlb, "f.glb", false);
  const std::string& glb = files.back().bytes;
  uint32_t jsonLength = 0;
  // A GLB file opens with a 12-byte header. The first chunk follows with its length at byte 12,
  // its type at 16 and its JSON text from 20. The length is little-endian, so this plain copy
  // relies on a host of the same byte order.
  std::memcpy(&jsonLength, glb.data() + 12, 4);
  const nlohmann::json document = nlohmann::json::parse(glb.substr(20, jsonLength));
  for (size_t k = 0; k < 4; ++k) {
    // Node 0 is not a fragment, so fragment k is found at k + 1.
    const nlohmann::json& node = document["nodes"][k + 1];
    EXPECT_EQ(node["name"], "fragment_" + std::to_string(k));
    EXPECT_EQ(node["extras"]["mass"].get<double>(), post.fragments[k].physics->mass);
    EXPECT_EQ(node["extras"]["centroid"][2].get<double>(), post.fragments[k].physics->centroid.z);
  }
}

TEST(PostSteps, HullsAreWrittenUnderTheirNames) {
  app::PostOptions options;
  options.hulls = true;
  const app::PostResult post = app::RunPostSteps(Inputs(), options, 1);
  TempDir dir;
  const std::vector<std::filesystem::path> obj =
      app::WriteHulls(post.hulls, app::OutputFormat::kObj, dir / "out.obj", false);
  ASSERT_EQ(obj.size(), 2u);
  // The returned paths list the material file before the mesh that refers to it. Both take
  // ".hulls" before the extension, which keeps them apart from fragments written to out.obj.
  EXPECT_EQ(obj[0], dir / "out.hulls.mtl");
  EXPECT_EQ(obj[1], dir / "out.hulls.obj");
  const std::string text = app_test::ReadBytes(obj[1]);
  // The reference is the bare file name, so the pair still works after being moved to another
  // folder.
  EXPECT_NE(text.find("mtllib out.hulls.mtl"), std::string::npos);
  for (size_t k = 0; k < 4; ++k) EXPECT_NE(text.find("o fragment_" + std::to_string(k) + "_hull\n"), std::string::npos);
  EXPECT_EQ(text.find("o fragment_4_hull"), std::string::npos);

  std::filesystem::create_directory(dir / "pieces");
  // With the last argument true the path names a folder, created beforehand here, and each hull
  // gets a file of its own. STL adds no material file, so four hulls give exactly four paths.
  const auto split = app::WriteHulls(post.hulls, app::OutputFormat::kStl, dir / "pieces", true);
  ASSERT_EQ(split.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(split[k], dir / "pieces" / ("fragment_" + std::to_string(k) + "_hull.stl"));
    EXPECT_TRUE(std::filesystem::is_regular_file(split[k]));
  }
}

}  // namespace
