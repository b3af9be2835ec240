// The built klastor binary with the island split, physics, hull and seed-pattern
// options: a U cut across its bend, the demo rock with every pattern, the same
// files for the same random seed, and the option mistakes it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "Fixtures.h"
#include "RunTool.h"
#include "app/DemoMesh.h"
#include "app/ExitCodes.h"

namespace {

using app_test::GlbJson;
using app_test::ObjText;
using app_test::ReadBytes;
using app_test::ReadJson;
using app_test::RunKlastor;
using app_test::RunResult;
using app_test::TempDir;
using app_test::WriteText;

// The report without its timings, the only part that may change between runs.
nlohmann::json Timeless(nlohmann::json report) {
  report.erase("timings");
  return report;
}

// A U in the xy plane, one unit thick: a base [0,3]x[0,1] and arms [0,1]x[1,3]
// and [2,3]x[1,3]; volume 7.
app::TriangleMesh MakeU() {
  // The outline counter-clockwise from +z, with the base's top corners on it.
  const double outline[10][2] = {{0, 0}, {3, 0}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}, {0, 1}};
  app::TriangleMesh u;
  for (int z = 0; z < 2; ++z) {
    for (const auto& p : outline) u.points.push_back({p[0], p[1], static_cast<double>(z)});
  }
  // The top face as triangles of the base (a fan from corner 0) and the two arms.
  const std::vector<std::array<int, 3>> top = {{0, 1, 2}, {0, 2, 5}, {0, 5, 6}, {0, 6, 9},
                                               {9, 6, 7}, {9, 7, 8}, {5, 2, 3}, {5, 3, 4}};
  for (const auto& t : top) {
    u.triangles.push_back({t[0] + 10, t[1] + 10, t[2] + 10});
    u.triangles.push_back({t[0], t[2], t[1]});
  }
  for (int i = 0; i < 10; ++i) {
    const int j = (i + 1) % 10;
    u.triangles.push_back({i, j, j + 10});
    u.triangles.push_back({i, j + 10, i + 10});
  }
  return u;
}

class PostEndToEnd : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(PostEndToEnd, UCutAcrossItsBendGivesTwoFragmentsFromOneSeed) {
  ASSERT_TRUE(app::IsClosed(MakeU()));
  WriteText(dir / "u.obj", ObjText(MakeU()));
  // The cells meet at y = 1.2: the upper cell holds both arm tips, the lower one the base.
  WriteText(dir / "seeds.txt", "1.5 3.2 0.5\n1.5 -0.8 0.5\n");
  for (const bool split : {true, false}) {
    SCOPED_TRACE(split ? "split" : "no split");
    std::vector<std::string> args = {"fracture", "u.obj", "--seeds", "seeds.txt", "--report", "r.json", "-q"};
    if (!split) args.push_back("--no-island-split");
    const RunResult run = RunKlastor(dir, args);
    ASSERT_EQ(run.code, 0) << run.err;
    const nlohmann::json report = ReadJson(dir / "r.json");
    const nlohmann::json& fragments = report["fragments"];
    ASSERT_EQ(fragments.size(), split ? 3u : 2u);
    EXPECT_EQ(report["options"]["islandSplit"], split);
    std::vector<std::pair<int, double>> seedAndVolume;
    for (const auto& f : fragments) {
      seedAndVolume.push_back({f["seed"].get<int>(), f["volume"].get<double>()});
      EXPECT_TRUE(f["closed"].get<bool>());
    }
    std::sort(seedAndVolume.begin(), seedAndVolume.end());
    if (split) {
      EXPECT_EQ(seedAndVolume[0].first, 0);
      EXPECT_EQ(seedAndVolume[1].first, 0);
      EXPECT_NEAR(seedAndVolume[0].second, 1.8, 1e-6);
      EXPECT_NEAR(seedAndVolume[1].second, 1.8, 1e-6);
      EXPECT_EQ(fragments[0]["island"].get<int>() + fragments[1]["island"].get<int>() +
                    fragments[2]["island"].get<int>(), 1);
    } else {
      EXPECT_NEAR(seedAndVolume[0].second, 3.6, 1e-6);
    }
    EXPECT_EQ(seedAndVolume.back().first, 1);
    EXPECT_NEAR(seedAndVolume.back().second, 3.4, 1e-6);
  }
}

struct PatternRun {
  const char* pattern;
  std::vector<std::string> extra;
};

TEST_F(PostEndToEnd, DemoRockWithEveryPatternPhysicsAndHulls) {
  const app::TriangleMesh rock = app::MakeRockMesh();
  WriteText(dir / "rock.obj", ObjText(rock));
  const PatternRun runs[] = {{"uniform", {}}, {"surface", {}}, {"cluster", {"--impact=0.2,0,0", "--radius", "0.4"}}};
  for (const PatternRun& p : runs) {
    SCOPED_TRACE(p.pattern);
    const auto run = [&](const std::string& seed, const std::string& stem) {
      std::vector<std::string> args = {"fracture", "rock.obj", "-n", "40", "--pattern", p.pattern, "--random-seed", seed,
                                       "--density", "2.5", "--hulls", "-o", stem + ".glb", "--report", stem + ".json",
                                       "-q"};
      args.insert(args.end(), p.extra.begin(), p.extra.end());
      const RunResult result = RunKlastor(dir, args);
      EXPECT_EQ(result.code, 0) << result.err;
      return ReadJson(dir / (stem + ".json"));
    };
    const nlohmann::json report = run("4", "a");
    EXPECT_EQ(report["seeds"]["source"], std::string("pattern ") + p.pattern);
    EXPECT_EQ(report["seeds"]["count"], 40);
    EXPECT_EQ(report["options"]["pattern"], p.pattern);
    EXPECT_EQ(report["options"]["randomSeed"], 4);
    const nlohmann::json& fragments = report["fragments"];
    ASSERT_GE(fragments.size(), 20u);
    for (const auto& f : fragments) {
      EXPECT_TRUE(f["closed"].get<bool>()) << f["index"];
      EXPECT_NEAR(f["physics"]["mass"].get<double>(), 2.5 * f["volume"].get<double>(), 1e-9);
      EXPECT_EQ(f["physics"]["density"], 2.5);
    }
    EXPECT_NEAR(report["totals"]["fragmentVolume"].get<double>(), report["totals"]["inputVolume"].get<double>(),
                0.01 * report["totals"]["inputVolume"].get<double>());

    const nlohmann::json glb = GlbJson(ReadBytes(dir / "a.glb"));
    const nlohmann::json hulls = GlbJson(ReadBytes(dir / "a.hulls.glb"));
    ASSERT_EQ(glb["nodes"].size(), fragments.size() + 1);
    ASSERT_EQ(hulls["nodes"].size(), fragments.size() + 1);
    for (size_t k = 0; k < fragments.size(); ++k) {
      EXPECT_EQ(glb["nodes"][k + 1]["extras"]["mass"], fragments[k]["physics"]["mass"]);
      EXPECT_EQ(hulls["nodes"][k + 1]["name"], "fragment_" + std::to_string(k) + "_hull");
    }

    // The same random seed repeats the run exactly; another gives other seeds.
    const std::string firstGlb = ReadBytes(dir / "a.glb");
    EXPECT_EQ(Timeless(run("4", "b")), Timeless(report));
    EXPECT_TRUE(ReadBytes(dir / "b.glb") == firstGlb);
    EXPECT_TRUE(ReadBytes(dir / "b.hulls.glb") == ReadBytes(dir / "a.hulls.glb"));
    const nlohmann::json other = run("5", "c");
    EXPECT_NE(other["seeds"]["points"], report["seeds"]["points"]);
  }
}

TEST_F(PostEndToEnd, ClusterSeedsGatherAboutTheImpact) {
  WriteText(dir / "rock.obj", ObjText(app::MakeRockMesh()));
  const RunResult run = RunKlastor(dir, {"fracture", "rock.obj", "-n", "80", "--pattern", "cluster", "--impact=0.3,0.1,0",
                                         "--radius", "0.3", "--report", "r.json", "-q"});
  ASSERT_EQ(run.code, 0) << run.err;
  int near = 0;
  const nlohmann::json seeds = ReadJson(dir / "r.json")["seeds"]["points"];
  for (const auto& s : seeds) {
    near += std::hypot(s[0].get<double>() - 0.3, s[1].get<double>() - 0.1, s[2].get<double>()) <= 0.3 ? 1 : 0;
  }
  EXPECT_GE(near, 60);  // three in four
  EXPECT_LT(near, 80);  // the rest over the rock
}

TEST_F(PostEndToEnd, OptionMistakesAreRefused) {
  WriteText(dir / "rock.obj", ObjText(app::MakeRockMesh(1)));
  WriteText(dir / "seeds.txt", "0 0 0\n");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--pattern", "cluster"}, "needs --impact"},
      {{"--pattern", "cluster", "--impact", "1,2"}, "--impact: expected X,Y,Z"},
      {{"--pattern", "cluster", "--impact", "1,2,3", "--radius", "0"}, "--radius"},
      {{"--pattern", "uniform", "--impact", "1,2,3"}, "cluster only"},
      {{"--random-seed", "3"}, "--random-seed applies"},
      {{"--pattern", "spiral"}, "spiral"},
      {{"--pattern", "uniform", "--seeds", "seeds.txt"}, "excludes"},
      {{"--density", "-1"}, "--density"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"fracture", "rock.obj"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = RunKlastor(dir, args);
    EXPECT_EQ(run.code, app::kExitUsage) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // A cluster ball that misses the mesh places no seed: the mesh is the problem, not the command line.
  const RunResult missed =
      RunKlastor(dir, {"fracture", "rock.obj", "--pattern", "cluster", "--impact=50,0,0", "--radius", "1"});
  EXPECT_EQ(missed.code, app::kExitInvalidMesh);
  EXPECT_NE(missed.err.find("cluster pattern placed no seed points"), std::string::npos) << missed.err;
}

}  // namespace
