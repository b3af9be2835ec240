// The smaller parts of the tool: the demo rock, the
// progress line, the report and the preview picture.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stb_image.h>

#include "Fixtures.h"
#include "app/DemoMesh.h"
#include "app/Preview.h"
#include "app/ProgressBar.h"
#include "app/Report.h"

namespace {

using app_test::MakeBox;
using app_test::MakeTwoHalves;

// A closed mesh can still be wound inside out, so the signed volume settles the orientation: it is
// negative when the triangles face inward. The bound of a quarter of the bounding box also rules
// out a flat or collapsed shape; a round ball fills about 0.52 of its box.
TEST(DemoMesh, RockIsClosedAndOutwardWound) {
  const app::TriangleMesh rock = app::MakeRockMesh();
  EXPECT_EQ(rock.triangles.size(), 1280u);
  EXPECT_TRUE(app::IsClosed(rock));
  const app::Box box = app::ComputeBox(rock.points);
  EXPECT_GT(app::SignedVolume(rock), 0.25 * box.Size().x * box.Size().y * box.Size().z);
  EXPECT_GT(box.Size().x, 1.5);
  EXPECT_LT(box.Size().x, 3.0);
}

TEST(ProgressBar, LineShowsCellsAndTime) {
  struct Case {
    int done, total;
    const char* expected;
  };
  // The filled part is done / total of the bar's ten cells, so 5 of 10 gives five marks. A count
  // past the total is held at the total, both in the bar and in the number: 12 of 10 prints as
  // 10/10. A total of zero must give an empty bar and 0/0 rather than a division by zero.
  const Case cases[] = {
      {0, 10, "Cut [----------] 0/10 cells  1.5s"},
      {5, 10, "Cut [#####-----] 5/10 cells  1.5s"},
      {10, 10, "Cut [##########] 10/10 cells  1.5s"},
      {12, 10, "Cut [##########] 10/10 cells  1.5s"},
      {3, 0, "Cut [----------] 0/0 cells  1.5s"},
  };
  for (const Case& c : cases) EXPECT_EQ(app::FormatProgressLine("Cut", c.done, c.total, 1.5, 10), c.expected);
}

TEST(ProgressBar, DisabledBarPrintsNothing) {
  std::FILE* sink = std::tmpfile();
  ASSERT_NE(sink, nullptr);
  {
    // The bar lives in its own block so that its destructor has run before the position is read; a
    // closing newline written there would fail the test too.
    app::ProgressBar bar(sink, false, "Cut");
    bar.Update(1, 2);
    bar.Update(2, 2);
  }
  // The stream position counts bytes still in the stdio buffer, so no flush is needed to see a
  // stray write.
  EXPECT_EQ(std::ftell(sink), 0);
  std::fclose(sink);
}

TEST(Report, CountsVolumesAndClosedness) {
  const app::TriangleMesh input = MakeBox({0, 0, 0}, {2, 1, 1});
  std::vector<app::Fragment> fragments = MakeTwoHalves();
  fragments[1].seedIndex = 3;  // past the two seeds: a super-tetrahedron corner
  // Dropping one triangle opens the second half and leaves 11 of its 12. Its flag goes with it,
  // because the flags run parallel to the triangles, one for each.
  fragments[1].mesh.triangles.pop_back();
  fragments[1].capFlags.pop_back();
  app::RunSummary summary;
  summary.inputName = "box.obj";
  // The summary keeps pointers to the mesh and the fragments, so both must outlive each
  // BuildReport call made with it.
  summary.input = &input;
  summary.seedSource = "sampler";
  summary.seeds = {{0.5, 0.5, 0.5}, {1.5, 0.5, 0.5}};
  summary.fragments = &fragments;
  summary.warnings = {"a warning"};
  summary.timings = {{"import", 0.25}};
  const auto report = app::BuildReport(summary);
  EXPECT_EQ(report["input"]["triangles"], 12);
  EXPECT_EQ(report["input"]["closed"], true);
  EXPECT_DOUBLE_EQ(report["input"]["volume"].get<double>(), 2.0);
  EXPECT_EQ(report["seeds"]["count"], 2);
  EXPECT_EQ(report["seeds"]["points"][1], (std::vector<double>{1.5, 0.5, 0.5}));
  ASSERT_EQ(report["fragments"].size(), 2u);
  const auto& first = report["fragments"][0];
  EXPECT_EQ(first["seed"], 0);
  EXPECT_EQ(first["superTetrahedronCorner"], false);
  // Only the cut face is flagged, a unit square made of two triangles.
  EXPECT_EQ(first["capTriangles"], 2);
  EXPECT_EQ(first["closed"], true);
  EXPECT_DOUBLE_EQ(first["volume"].get<double>(), 1.0);
  EXPECT_EQ(first["centroid"], (std::vector<double>{0.5, 0.5, 0.5}));
  const auto& second = report["fragments"][1];
  EXPECT_EQ(second["superTetrahedronCorner"], true);
  EXPECT_EQ(second["closed"], false);
  EXPECT_EQ(second["triangles"], 11);
  EXPECT_EQ(report["totals"]["fragments"], 2);
  EXPECT_EQ(report["warnings"], (std::vector<std::string>{"a warning"}));
  EXPECT_EQ(report["timings"]["import"], 0.25);
  EXPECT_FALSE(report["timings"].contains("fractureStages")) << "none were given";

  // The node's stages nest under the tool's, in the node's order.
  summary.timings.push_back({"fracture", 2.0});
  summary.fractureStages = {{"tetrahedralize", 0.5}, {"cap", 1.5}, {"emit", 0.125}};
  const auto timed = app::BuildReport(summary);
  // The keys are collected by iteration to check their order, which lookups by name would not
  // show. Sorted keys would put "cap" before "tetrahedralize" and "import" last, so this passes
  // only when insertion order is kept.
  std::vector<std::string> tool, node;
  for (const auto& [name, value] : timed["timings"].items()) tool.push_back(name);
  for (const auto& [name, value] : timed["timings"]["fractureStages"].items()) node.push_back(name);
  EXPECT_EQ(tool, (std::vector<std::string>{"import", "fracture", "fractureStages"}));
  EXPECT_EQ(node, (std::vector<std::string>{"tetrahedralize", "cap", "emit"}));
  EXPECT_EQ(timed["timings"]["fractureStages"]["cap"], 1.5);
}

// The report's text with its fragment entries dumped on workers against the
// plain dump: reports of no, one and many fragments, with physics, islands, and
// strings that look like the list it puts the entries back in.
TEST(Report, TextIsThePlainDumpForEveryThreadCount) {
  const app::TriangleMesh input = MakeBox({0, 0, 0}, {2, 1, 1});
  std::vector<app::Fragment> building;
  for (int k = 0; k < 40; ++k) {
    // The loop keeps the temporary vector alive until it ends, so moving each fragment out of it
    // is fine. Forty rounds of two halves give 80 fragments. Their seed indices reach 39 / 3 = 13,
    // so the list mixes fragments of the two seeds with ones past them.
    for (app::Fragment& f : MakeTwoHalves()) {
      f.seedIndex = k / 3;
      if (k % 4 == 0) {
        f.physics = post::MassProperties{};
        // The product is not always a short decimal: at k = 12 it is 1.2000000000000002, so the
        // workers must print numbers with the same digits as the plain dump.
        f.physics->volume = 0.1 * k;
      }
      building.push_back(std::move(f));
    }
  }
  const std::vector<app::Fragment> many = std::move(building);
  const std::vector<app::Fragment> one(many.begin(), many.begin() + 1);
  const std::vector<app::Fragment> none;
  for (const std::vector<app::Fragment>* fragments : {&none, &one, &many}) {
    app::RunSummary summary;
    // A dump escapes the newline and the quotes inside a string, so this name never appears in the
    // text as a real "fragments" line. The splice has to find the true list and leave this string
    // and the similar warning below alone.
    summary.inputName = "fragments\n  \"fragments\": [].obj";
    summary.input = &input;
    summary.seeds = {{0.5, 0.5, 0.5}, {1.5, 0.5, 0.5}};
    summary.fragments = fragments;
    summary.warnings = {"\n  \"fragments\": []", "caf\u00e9"};
    summary.timings = {{"import", 0.25}};
    const nlohmann::ordered_json report = app::BuildReport(summary);
    // Three threads are more than the empty and the one-entry list can occupy, so idle workers
    // must add no text or separators.
    for (const int threads : {1, 3, 0}) {
      EXPECT_EQ(app::ReportText(report, threads), report.dump(2) + "\n")
          << fragments->size() << " fragments, " << threads << " threads";
    }
  }
  // A report without the list at all is dumped as it is.
  const nlohmann::ordered_json bare = {{"input", {{"name", "x"}}}};
  EXPECT_EQ(app::ReportText(bare, 3), bare.dump(2) + "\n");
}

TEST(Preview, PngOfTheRequestedSizeShowingEveryFragment) {
  const std::vector<app::Fragment> halves = MakeTwoHalves();
  app::PreviewOptions options;
  options.width = 160;
  options.height = 90;
  const std::vector<uint8_t> pixels = app::RenderPreview(halves, options);
  ASSERT_EQ(pixels.size(), 160u * 90u * 3u);
  // Rendering the same input twice must give the same bytes.
  EXPECT_EQ(app::RenderPreview(halves, options), pixels);

  const std::string png = app::EncodePng(pixels, options.width, options.height);
  ASSERT_GT(png.size(), 8u);
  // A PNG signature starts with the byte 0x89, so the letters begin at offset 1.
  EXPECT_EQ(png.substr(1, 3), "PNG");
  int width = 0, height = 0, channels = 0;
  // The last argument asks for three channels whatever the file holds, so the decoded bytes line
  // up with the RGB pixels. PNG is lossless, which is why they can be compared exactly below.
  unsigned char* decoded = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()),
                                                 static_cast<int>(png.size()), &width, &height, &channels, 3);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(width, 160);
  EXPECT_EQ(height, 90);
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), decoded));
  stbi_image_free(decoded);

  // The background is a grey gradient; the fragments are coloured, each its own hue.
  std::set<int> dominantChannels;
  int coloured = 0;
  for (size_t i = 0; i < pixels.size(); i += 3) {
    const int r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
    // Grey has nearly equal channels, so a spread under 40 is taken as background. A pixel of
    // (200, 120, 90) has a spread of 110 and counts as coloured, with red dominant.
    if (std::max({r, g, b}) - std::min({r, g, b}) < 40) continue;
    ++coloured;
    dominantChannels.insert(r >= g && r >= b ? 0 : (g >= b ? 1 : 2));
  }
  // More than a tenth of the picture, 1440 of 14400 pixels, must show fragments. Two dominant
  // channels then mean that both halves are visible, not just one filling the view.
  EXPECT_GT(coloured, 160 * 90 / 10);
  EXPECT_GE(dominantChannels.size(), 2u);
}

}  // namespace
