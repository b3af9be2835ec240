// The fracture on worker threads: the scene it builds must be the one the
// calling thread alone builds, fragment for fragment and byte for byte, and the
// counts the same, whatever the thread count.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ArenaSceneTest.h"
#include "TestMeshes.h"
#include "core/ScratchArena.h"
#include "delaunay/Delaunay.h"
#include "fracture/Fracture.h"
#include "headless/Progress.h"
#include "headless/Scene.h"

namespace {

using fracture_test::TriMesh;

// Everything a fragment carries in the scene, in scene order: transform name,
// points, polygons, extracted faces and every face-vertex normal, as raw bytes.
std::string SceneFingerprint() {
  std::ostringstream out;
  const auto raw = [&out](const auto& value) { out.write(reinterpret_cast<const char*>(&value), sizeof value); };
  for (const auto& shape : headless::Scene::Instance().MeshShapes()) {
    if (!shape->parent || shape->parent->name == "input") continue;
    const headless::MeshGeometry& g = *shape->geometry;
    out << shape->parent->name << '|';
    for (const MPoint& p : g.points) raw(p);
    for (const int i : g.polygonConnects) raw(i);
    for (const int f : g.ExtractedFaces()) raw(f);
    int corner = 0;
    for (size_t face = 0; face < g.polygonCounts.size(); ++face) {
      for (int k = 0; k < g.polygonCounts[face]; ++k, ++corner) {
        const auto normal = g.FaceVertexNormal(static_cast<int>(face), g.polygonConnects[static_cast<size_t>(corner)]);
        if (normal) raw(*normal);
      }
    }
    out << '\n';
  }
  return out.str();
}

struct FractureResult {
  FractureReport report;
  std::string scene;
  std::vector<int> progress;  // the progress value at every report while it is shown
};

FractureResult Fracture(const TriMesh& mesh, const std::vector<Vec3d>& seeds, float shrinking,
                        FractureSettings settings) {
  headless::Scene::Instance().Clear();
  MFnMesh input(fracture_test::AddToScene("input", mesh));
  List<Vec3d> points;
  for (const Vec3d& s : seeds) points.Append(s);
  List<Tetrahedron> tetrahedra;
  Tetrahedralize(points, tetrahedra);
  FractureResult run;
  headless::SetProgressListener([&run](const headless::ProgressState& s) {
    if (s.active) run.progress.push_back(s.value);
  });
  run.report = FractureMesh(points, tetrahedra, shrinking, input, settings);
  headless::SetProgressListener({});
  run.scene = SceneFingerprint();
  return run;
}

FractureResult Fracture(const TriMesh& mesh, const std::vector<Vec3d>& seeds, float shrinking, int threads) {
  FractureSettings settings;
  settings.threads = threads;
  return Fracture(mesh, seeds, shrinking, settings);
}

// n^3 seeds `spacing` apart from `origin` on: co-spherical octets everywhere.
std::vector<Vec3d> Grid(const Vec3d& origin, int n, double spacing) {
  std::vector<Vec3d> seeds;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < n; ++k) seeds.push_back(origin + Vec3d(i, j, k) * spacing);
    }
  }
  return seeds;
}

void ExpectSameRun(const FractureResult& run, const FractureResult& reference, const std::string& label) {
  EXPECT_EQ(run.report.fragments, reference.report.fragments) << label;
  EXPECT_EQ(run.report.clips, reference.report.clips) << label;
  EXPECT_EQ(run.report.seedsLostToArena, reference.report.seedsLostToArena) << label;
  EXPECT_TRUE(run.scene == reference.scene) << label << ": the scene differs";
  EXPECT_EQ(run.progress, reference.progress) << label;
}

using ParallelFracture = fracture_test::ArenaSceneTest;

// A mesh cut by `seeds` random interior seeds at least `spacing` apart (0: a grid).
struct Case {
  const char* name;
  TriMesh mesh;
  int seeds;
  double spacing;
  float shrinking;
};

TEST_F(ParallelFracture, SceneIsTheSameForEveryThreadCount) {
  const std::vector<Case> cases = {
      {"sphere, one seed (corners emit)", fracture_test::Icosphere(MPoint(0, 0, 0), 5, 2), 1, 1.0, 0.0f},
      {"sphere, 40 seeds", fracture_test::Icosphere(MPoint(0, 0, 0), 5, 3), 40, 1.0, 0.0f},
      {"torus, 30 seeds with a gap", fracture_test::Torus(6, 2, 32, 16), 30, 0.8, 0.05f},
      {"L prism, 25 seeds", fracture_test::LPrism(4), 25, 0.8, 0.0f},
      {"box, 60 seeds", fracture_test::Box(MPoint(0, 0, 0), MPoint(6, 4, 3)), 60, 0.4, 0.0f},
      {"box, 4x4x4 grid (cells cut by missed neighbours)", fracture_test::Box(MPoint(0, 0, 0), MPoint(8, 8, 8)), 0,
       0.0, 0.0f},
  };
  for (const Case& c : cases) {
    const std::vector<Vec3d> seeds = c.seeds > 0 ? fracture_test::InteriorSeeds(c.mesh, c.seeds, c.spacing, 11)
                                                 : Grid(Vec3d(1, 1, 1), 4, 2.0);
    const FractureResult reference = Fracture(c.mesh, seeds, c.shrinking, 1);
    ASSERT_GT(reference.report.fragments, 0) << c.name;
    for (const int threads : {2, 3, 8}) {
      ExpectSameRun(Fracture(c.mesh, seeds, c.shrinking, threads), reference,
                    std::string(c.name) + ", " + std::to_string(threads) + " threads");
    }
  }
}

TEST_F(ParallelFracture, ArenaLimitsHoldForEveryWorker) {
  const TriMesh sphere = fracture_test::Icosphere(MPoint(0, 0, 0), 5, 3);
  const std::vector<Vec3d> seeds = fracture_test::InteriorSeeds(sphere, 8, 2.0, 8);
  // Workers open their arenas at the caller's capacity: too small to hold a seed
  // and not allowed to grow, every thread count loses the same seeds.
  ASSERT_TRUE(ScratchArena::Open(100000));
  ScratchArena::SetGrowthLimit(100000);
  const FractureResult small = Fracture(sphere, seeds, 0.0f, 1);
  const FractureResult smallParallel = Fracture(sphere, seeds, 0.0f, 4);
  ScratchArena::SetGrowthLimit(ScratchArena::kDefaultGrowthLimit);
  EXPECT_GT(small.report.seedsLostToArena, 0);
  ExpectSameRun(smallParallel, small, "no growth");

  // Allowed to grow, the workers reopen their own arenas and lose nothing.
  ASSERT_TRUE(ScratchArena::Open(2000));
  const FractureResult grown = Fracture(sphere, seeds, 0.0f, 4);
  EXPECT_GT(grown.report.arenaGrowths, 0);
  EXPECT_EQ(grown.report.seedsLostToArena, 0);
  EXPECT_EQ(ScratchArena::Capacity(), 2000) << "the caller's arena is left as it was";
  ASSERT_TRUE(ScratchArena::Open(ScratchArena::kDefaultCapacity));
  ExpectSameRun(grown, Fracture(sphere, seeds, 0.0f, 1), "growth");
}


// The check for missed neighbours cuts nothing where the tetrahedralization is
// Delaunay: random seeds give the scene of the cell planes alone, byte for
// byte, gap or not, while a grid's cells are cut further.
TEST_F(ParallelFracture, GeneralPositionSeedsKeepTheFragmentsOfTheirDelaunayPlanes) {
  const std::vector<Case> cases = {
      {"sphere, one seed (corners emit)", fracture_test::Icosphere(MPoint(0, 0, 0), 5, 2), 1, 1.0, 0.0f},
      {"sphere, 100 seeds", fracture_test::Icosphere(MPoint(0.2, -0.1, 0.3), 5, 2), 100, 0.8, 0.0f},
      {"cube, 100 seeds with a gap", fracture_test::Box(MPoint(-5, -5, -5), MPoint(5, 5, 5)), 100, 0.8, 0.1f},
      {"torus, 100 seeds", fracture_test::Torus(4, 1.5, 24, 12), 100, 0.4, 0.0f},
      {"L prism, 100 seeds with a wide gap", fracture_test::LPrism(4), 100, 0.6, 0.2f},
  };
  FractureSettings literal;
  literal.threads = 4;
  literal.delaunayPlanesOnly = true;
  FractureSettings checked;
  checked.threads = 4;
  for (const Case& c : cases) {
    const std::vector<Vec3d> seeds = fracture_test::InteriorSeeds(c.mesh, c.seeds, c.spacing, 21);
    const FractureResult reference = Fracture(c.mesh, seeds, c.shrinking, literal);
    const FractureResult run = Fracture(c.mesh, seeds, c.shrinking, checked);
    ASSERT_GT(reference.report.fragments, 0) << c.name;
    EXPECT_EQ(run.report.missedNeighbourPlanes, 0) << c.name;
    ExpectSameRun(run, reference, c.name);
  }
  const TriMesh box = fracture_test::Box(MPoint(0, 0, 0), MPoint(8, 8, 8));
  const std::vector<Vec3d> grid = Grid(Vec3d(1, 1, 1), 4, 2.0);
  const FractureResult run = Fracture(box, grid, 0.0f, checked);
  EXPECT_GT(run.report.cellsMissingNeighbours, 0);
  EXPECT_GT(run.report.missedNeighbourPlanes, 0);
  EXPECT_FALSE(run.scene == Fracture(box, grid, 0.0f, literal).scene);
}

}  // namespace
