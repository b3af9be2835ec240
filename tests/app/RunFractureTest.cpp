// Whole fracture runs through the tool's pipeline on a box file: the steps after
// the fracture (lean triangles, fracturing the largest fragments again) keep the
// solid and say in the report what they did.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "Fixtures.h"
#include "app/Commands.h"

namespace {

// Runs the pipeline on a closed 4 x 3 x 2 box and returns the parsed report. The caller's changes
// are applied after the defaults, so they win, but they must leave the report path set because it
// is read back afterwards. A later run in the same folder overwrites the files, while reports
// already returned are unaffected.
nlohmann::json RunOnBox(const app_test::TempDir& dir, const std::function<void(app::FractureOptions&)>& adjust) {
  app_test::WriteText(dir / "box.obj",
                      "v 0 0 0\nv 4 0 0\nv 4 3 0\nv 0 3 0\nv 0 0 2\nv 4 0 2\nv 4 3 2\nv 0 3 2\n"
                      "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\nf 2 3 7\nf 2 7 6\n"
                      "f 3 4 8\nf 3 8 7\nf 4 1 5\nf 4 5 8\n");
  app::FractureOptions options;
  options.common.modulePath = KLASTOR_MODULE_PATH;
  options.common.quiet = true;
  options.input = dir / "box.obj";
  options.count = 30;
  options.output = dir / "out.obj";
  options.report = dir / "report.json";
  adjust(options);
  app::RunFracture(options);
  std::ifstream in(*options.report);
  return nlohmann::json::parse(in);
}

long long Triangles(const nlohmann::json& report) {
  long long triangles = 0;
  for (const auto& f : report["fragments"]) triangles += f["triangles"].get<long long>();
  return triangles;
}

void ExpectSolidKept(const nlohmann::json& report) {
  for (const auto& f : report["fragments"]) EXPECT_TRUE(f["closed"].get<bool>()) << f["index"];
  // Closed fragments alone would not reveal one that went missing; the volume does. The box holds
  // 4 x 3 x 2 = 24, and the sum may be off by 0.0024.
  EXPECT_NEAR(report["totals"]["fragmentVolume"].get<double>(), 24.0, 24.0 * 1e-4);
}

TEST(RunFracture, LeanTrianglesKeepTheSolidWithFewerTriangles) {
  app_test::TempDir dir;
  const nlohmann::json raw = RunOnBox(dir, [](app::FractureOptions& o) { o.raw = true; });
  const nlohmann::json lean = RunOnBox(dir, [](app::FractureOptions&) {});
  ExpectSolidKept(raw);
  ExpectSolidKept(lean);
  EXPECT_EQ(lean["fragments"].size(), raw["fragments"].size());
  // Merely fewer triangles is not enough: the lean run must have less than half of the raw count.
  EXPECT_LT(Triangles(lean) * 2, Triangles(raw));
  // This is far tighter than the check against the box, since both runs make the same cuts and
  // differ only in how the faces are triangulated.
  EXPECT_NEAR(lean["totals"]["fragmentVolume"].get<double>(), raw["totals"]["fragmentVolume"].get<double>(), 1e-8);
  EXPECT_TRUE(lean["timings"].contains("lean"));
  EXPECT_FALSE(raw["timings"].contains("lean"));
}

TEST(RunFracture, LevelsFractureTheLargestFragmentsAgain) {
  app_test::TempDir dir;
  const nlohmann::json once = RunOnBox(dir, [](app::FractureOptions&) {});
  const nlohmann::json twice = RunOnBox(dir, [](app::FractureOptions& o) {
    o.refracture.levels = 1;
    o.refracture.fraction = 0.5;
    o.refracture.count = 4;
  });
  ExpectSolidKept(twice);
  std::map<int, int> perLevel;
  for (const auto& f : twice["fragments"]) perLevel[f["level"].get<int>()] += 1;
  const int first = static_cast<int>(once["fragments"].size());
  // Half of the first fragments, rounded up, are replaced by their pieces, and the others stay at
  // level 0. With 31 fragments, 16 are broken again and 15 remain. The count comes from the
  // separate plain run, so both runs must start with the same fracture.
  EXPECT_EQ(perLevel[0], first - (first + 1) / 2);
  // Each fragment broken again has to yield at least two pieces, or the second level did nothing
  // to it.
  EXPECT_GE(perLevel[1], 2 * ((first + 1) / 2));
  EXPECT_TRUE(twice["timings"].contains("refracture"));
}

TEST(RunFracture, TheReportSaysWhatBecameOfEverySeed) {
  app_test::TempDir dir;
  // Two seeds inside, one a hair from the second (merged into it), one far outside.
  app_test::WriteText(dir / "seeds.txt", "1 1 1\n3 2 1\n3 2 1.000000001\n30 1 1\n");
  const nlohmann::json report =
      RunOnBox(dir, [&dir](app::FractureOptions& o) { o.seedsFile = dir / "seeds.txt"; });
  const nlohmann::json& outcomes = report["seeds"]["outcomes"];
  ASSERT_EQ(outcomes.size(), 4u);
  EXPECT_EQ(outcomes[0]["outcome"], "fragment");
  EXPECT_EQ(outcomes[1]["outcome"], "fragment");
  EXPECT_EQ(outcomes[2]["outcome"], "merged");
  // Seeds are numbered from 0 in file order, so 1 is the second line.
  EXPECT_EQ(outcomes[2]["mergedInto"], 1);
  EXPECT_EQ(outcomes[3]["outcome"], "outside");
  // Each fragment is listed under its seed.
  for (size_t seed = 0; seed < 2; ++seed) {
    for (const auto& k : outcomes[seed]["fragments"]) {
      // The link is followed both ways: the outcome lists fragment indices, and each of those
      // fragments must name the same seed.
      EXPECT_EQ(report["fragments"][k.get<size_t>()]["seed"], seed);
    }
  }
  // The merged and the outside seed must not cost any volume. The far seed's cell would begin near
  // x = 16.5, well past the box's end at 4, so the first two seeds share the whole solid.
  ExpectSolidKept(report);
}

}  // namespace
