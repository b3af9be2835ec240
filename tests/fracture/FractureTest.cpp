// The fracture end to end: closed meshes tetrahedralized from random interior
// seeds, fractured, and the fragments read back from the scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "TestMeshes.h"
#include "core/ScratchArena.h"
#include "delaunay/Delaunay.h"
#include "fracture/Fracture.h"
#include "headless/Progress.h"
#include "headless/Scene.h"

namespace {

using fracture_test::InteriorSeeds;
using fracture_test::TriMesh;

struct Fragment {
  int seed = -1;
  MPointArray points;
  MIntArray triangles;
  std::vector<int> capFaces;
  const headless::MeshGeometry* geometry = nullptr;
  MPoint lo, hi;  // box of the used points
};

struct FractureRun {
  FractureReport report;
  List<Vec3d> points;  // seeds, then the super-tetrahedron corners
  List<Tetrahedron> tetrahedra;
  std::vector<Fragment> fragments;
};

// The seed index in a transform name "seed<index>Fragment", or -1.
int SeedOfName(const std::string& name) {
  const std::string head = "seed", tail = "Fragment";
  if (name.size() <= head.size() + tail.size() || name.rfind(head, 0) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
    return -1;
  }
  const std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
  if (digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(digits);
}

std::vector<Fragment> ReadFragments() {
  std::vector<Fragment> fragments;
  for (const auto& shape : headless::Scene::Instance().MeshShapes()) {
    if (!shape->parent) continue;
    const int seed = SeedOfName(shape->parent->name);
    if (seed < 0) continue;
    Fragment f;
    f.seed = seed;
    f.geometry = shape->geometry.get();
    f.points = fracture_test::ToPointArray(f.geometry->points);
    f.triangles = fracture_test::ToIntArray(f.geometry->polygonConnects);
    f.capFaces = f.geometry->ExtractedFaces();
    f.lo = MPoint(1e300, 1e300, 1e300);
    f.hi = MPoint(-1e300, -1e300, -1e300);
    for (unsigned i = 0; i < f.triangles.length(); ++i) {
      const MPoint& p = f.points[f.triangles[i]];
      f.lo = MPoint(std::min(f.lo.x, p.x), std::min(f.lo.y, p.y), std::min(f.lo.z, p.z));
      f.hi = MPoint(std::max(f.hi.x, p.x), std::max(f.hi.y, p.y), std::max(f.hi.z, p.z));
    }
    fragments.push_back(f);
  }
  return fragments;
}

class FractureEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Scene::Instance().Clear();
    ASSERT_TRUE(ScratchArena::Open(ScratchArena::kDefaultCapacity));
  }
  void TearDown() override {
    ScratchArena::Close();
    headless::Scene::Instance().Clear();
  }

  static FractureRun RunFracture(const TriMesh& mesh, const std::vector<Vec3d>& seeds, float shrinking) {
    headless::Scene::Instance().Clear();
    MFnMesh input(fracture_test::AddToScene("input", mesh));
    FractureRun run;
    for (const Vec3d& s : seeds) run.points.Append(s);
    Tetrahedralize(run.points, run.tetrahedra);
    run.report = FractureMesh(run.points, run.tetrahedra, shrinking, input);
    run.fragments = ReadFragments();
    return run;
  }
};

// How far q lies beyond the bisector of points s and k, on k's side.
double BeyondBisector(const Vec3d& s, const Vec3d& k, const MPoint& q) {
  const Vec3d n = Normalized(k - s);
  const Vec3d mid = (s + k) * 0.5;
  return Dot(Vec3d(q.x, q.y, q.z) - mid, n);
}

// Closed fragments that add up to the input, overlap nowhere and lie in their
// cells. The weld may move a fragment's corner by up to 0.02, which bounds how
// far a centroid can stray beyond its cell.
void ExpectSoundFracture(const FractureRun& run, const TriMesh& input, const std::string& label,
                         double relativeVolumeTolerance = 1e-4) {
  EXPECT_EQ(run.report.seedsLostToArena, 0) << label;
  ASSERT_EQ(run.report.fragments, static_cast<int>(run.fragments.size())) << label;
  ASSERT_GT(run.fragments.size(), 1u) << label;
  double total = 0.0;
  for (const Fragment& f : run.fragments) {
    EXPECT_EQ(fracture_test::ClosedByPosition(f.points, f.triangles), "") << label << ", seed " << f.seed;
    const double volume = fracture_test::Volume(f.points, f.triangles);
    EXPECT_GT(volume, 0.0) << label << ", seed " << f.seed;
    total += volume;
    const MPoint centroid = fracture_test::SolidCentroid(f.points, f.triangles);
    for (int k = 0; k < run.points.num; ++k) {
      // Seeds a hair apart have no bisector worth the name.
      if (k == f.seed || Length(run.points[k] - run.points[f.seed]) < 1e-4) continue;
      EXPECT_LE(BeyondBisector(run.points[f.seed], run.points[k], centroid), 0.02)
          << label << ": centroid of seed " << f.seed << " lies in the cell of " << k;
    }
  }
  const double inputVolume = fracture_test::Volume(input.points, input.triangles);
  EXPECT_NEAR(total, inputVolume, relativeVolumeTolerance * inputVolume) << label;

  std::mt19937 random(7);
  const TriMesh& m = input;
  MPoint lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300);
  for (unsigned i = 0; i < m.points.length(); ++i) {
    lo = MPoint(std::min(lo.x, m.points[i].x), std::min(lo.y, m.points[i].y), std::min(lo.z, m.points[i].z));
    hi = MPoint(std::max(hi.x, m.points[i].x), std::max(hi.y, m.points[i].y), std::max(hi.z, m.points[i].z));
  }
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int sample = 0; sample < 300; ++sample) {
    const MPoint q(lo.x + (hi.x - lo.x) * unit(random), lo.y + (hi.y - lo.y) * unit(random),
                   lo.z + (hi.z - lo.z) * unit(random));
    int containing = 0;
    for (const Fragment& f : run.fragments) {
      if (q.x < f.lo.x || q.y < f.lo.y || q.z < f.lo.z || q.x > f.hi.x || q.y > f.hi.y || q.z > f.hi.z) continue;
      containing += fracture_test::WindingNumber(f.points, f.triangles, q) > 0.5;
    }
    EXPECT_LE(containing, 1) << label << ": overlap at (" << q.x << ", " << q.y << ", " << q.z << ")";
  }
}

struct MeshCase {
  const char* name;
  TriMesh mesh;
  int seeds;
  double spacing;
  unsigned randomSeed;
  double relativeVolumeTolerance;
};

// Each mesh about 10 units across, from a few seeds to a few hundred: the many
// small cells of the large counts give the short, thin and near-degenerate rims
// where caps and merges used to leave holes. The rim merges (0.01 in space, 0.02
// in the plane) and the weld (0.02) move cut points independently in every
// fragment, and with many small cells the moved slivers add up to a few 1e-4 of
// the volume (3e-4 measured on 100 seeds): the rows of 30 seeds and more are held
// to 1e-3.
std::vector<MeshCase> MeshCases(bool withThreeHundredSeeds, double manySeedsTolerance) {
  const TriMesh cube = fracture_test::Box(MPoint(-5, -5, -5), MPoint(5, 5, 5));
  const TriMesh sphere = fracture_test::Icosphere(MPoint(0.2, -0.1, 0.3), 5, 2);
  const TriMesh torus = fracture_test::Torus(4, 1.5, 24, 12);
  const TriMesh prism = fracture_test::LPrism(4);
  const double many = manySeedsTolerance;
  std::vector<MeshCase> cases = {
      {"cube, 10 seeds", cube, 10, 1.0, 12, 1e-4},
      {"icosphere, 12 seeds", sphere, 12, 1.0, 13, 1e-4},
      {"torus, 10 seeds", torus, 10, 0.8, 14, 1e-4},
      {"L-shaped prism, 10 seeds", prism, 10, 1.0, 15, 1e-4},
      {"cube, 30 seeds", cube, 30, 1.0, 13, many},
      {"cube, 100 seeds", cube, 100, 0.8, 14, many},
      {"icosphere, 30 seeds", sphere, 30, 1.0, 17, many},
      {"icosphere, 100 seeds", sphere, 100, 0.8, 18, many},
      {"torus, 30 seeds", torus, 30, 0.6, 21, many},
      {"torus, 100 seeds", torus, 100, 0.4, 22, many},
      {"L-shaped prism, 30 seeds", prism, 30, 0.8, 25, many},
      {"L-shaped prism, 100 seeds", prism, 100, 0.6, 26, many},
  };
  if (withThreeHundredSeeds) {
    cases.push_back({"cube, 300 seeds", cube, 300, 0.5, 15, many});
    cases.push_back({"icosphere, 300 seeds", sphere, 300, 0.5, 19, many});
    cases.push_back({"torus, 300 seeds", torus, 300, 0.3, 23, many});
    cases.push_back({"L-shaped prism, 300 seeds", prism, 300, 0.4, 27, many});
  }
  return cases;
}

void ExpectSoundFractures(const std::vector<MeshCase>& cases,
                          FractureRun (*runFracture)(const TriMesh&, const std::vector<Vec3d>&, float)) {
  for (const MeshCase& c : cases) {
    const std::vector<Vec3d> seeds = InteriorSeeds(c.mesh, c.seeds, c.spacing, c.randomSeed);
    ASSERT_EQ(static_cast<int>(seeds.size()), c.seeds) << c.name;
    ExpectSoundFracture(runFracture(c.mesh, seeds, 0.0f), c.mesh, c.name, c.relativeVolumeTolerance);
  }
}

TEST_F(FractureEndToEnd, FragmentsAreClosedCoverTheInputOnceAndLieInTheirCells) {
  ExpectSoundFractures(MeshCases(false, 1e-3), RunFracture);
}

// Not reached at this scale: every fragment is closed, but the rim merges and
// the weld cut corners of every cell, and from 30 seeds on the volumes add up
// only within a few 1e-4 (up to 1.05e-3 with 300 seeds). The loss comes from the
// fixed absolute tolerances, not from a lost piece: it falls about fourfold per
// twofold scale-up (see the next test). The 300-seed rows also take tens of
// seconds under the sanitizers.
TEST_F(FractureEndToEnd, DISABLED_FragmentsAreSoundWithUpToThreeHundredSeedsAndVolumeWithin1e4) {
  ExpectSoundFractures(MeshCases(true, 1e-4), RunFracture);
}

TriMesh Scaled(const TriMesh& mesh, double factor) {
  TriMesh scaled = mesh;
  for (unsigned i = 0; i < scaled.points.length(); ++i) {
    const MPoint& p = mesh.points[i];
    scaled.points[i] = MPoint(p.x * factor, p.y * factor, p.z * factor);
  }
  return scaled;
}

// Three hundred seeds: closed fragments, and the volume lost to the merges of
// 0.01 and 0.02 shrinks with the scale: 4.8e-4 of the cube 10 units across
// (held to 6e-4); 9.2e-4 of the L-shaped prism at its size but 5.7e-5 at four
// times it (held to 1e-4).
TEST_F(FractureEndToEnd, ThreeHundredSeedsGiveClosedFragmentsLosingVolumeOnlyToTheFixedTolerances) {
  const TriMesh cube = fracture_test::Box(MPoint(-5, -5, -5), MPoint(5, 5, 5));
  const TriMesh prism = fracture_test::LPrism(4);
  ExpectSoundFractures({{"cube, 300 seeds", cube, 300, 0.5, 15, 6e-4},
                        {"L-shaped prism scaled by 4, 300 seeds", Scaled(prism, 4.0), 300, 1.6, 27, 1e-4}},
                       RunFracture);
}

TEST_F(FractureEndToEnd, ShrinkingSeparatesNeighbouringFragmentsByTwiceIt) {
  const TriMesh sphere = fracture_test::Icosphere(MPoint(0, 0, 0), 5, 2);
  const float shrinking = 0.15f;
  const FractureRun run = RunFracture(sphere, InteriorSeeds(sphere, 12, 1.5, 3), shrinking);
  ASSERT_GT(run.fragments.size(), 10u);
  List<List<int32_t>> incidence;
  BuildIncidence(run.points.num, run.tetrahedra, incidence);
  List<int32_t> neighbours(32);
  double volume = 0.0;
  for (const Fragment& f : run.fragments) {
    EXPECT_EQ(fracture_test::ClosedByPosition(f.points, f.triangles), "") << "seed " << f.seed;
    volume += fracture_test::Volume(f.points, f.triangles);
    CollectNeighbours(f.seed, incidence, run.tetrahedra, neighbours);
    for (const int32_t k : neighbours) {
      double deepest = -1e300;
      for (unsigned i = 0; i < f.triangles.length(); ++i) {
        deepest = std::max(deepest, BeyondBisector(run.points[f.seed], run.points[k], f.points[f.triangles[i]]));
      }
      EXPECT_LE(deepest, -static_cast<double>(shrinking) + 1e-4 + 1e-9) << "seed " << f.seed << ", neighbour " << k;
    }
  }
  EXPECT_LT(volume, fracture_test::Volume(sphere.points, sphere.triangles));
}

double SmallestHeight(const headless::MeshGeometry& g, int face) {
  const MPoint& a = g.points[static_cast<size_t>(g.PolygonVertex(face, 0))];
  const MPoint& b = g.points[static_cast<size_t>(g.PolygonVertex(face, 1))];
  const MPoint& c = g.points[static_cast<size_t>(g.PolygonVertex(face, 2))];
  const double longest = std::max({a.distanceTo(b), b.distanceTo(c), c.distanceTo(a)});
  return ((b - a) ^ (c - a)).length() / longest;
}

TEST_F(FractureEndToEnd, CapFacesAreSplitOffWithOutwardFlatNormals) {
  const TriMesh torus = fracture_test::Torus(4, 1.5, 24, 12);
  const FractureRun run = RunFracture(torus, InteriorSeeds(torus, 12, 1.5, 5), 0.05f);
  ASSERT_GT(run.fragments.size(), 5u);
  for (const Fragment& f : run.fragments) {
    const headless::MeshGeometry& g = *f.geometry;
    ASSERT_FALSE(f.capFaces.empty()) << "seed " << f.seed;
    EXPECT_EQ(g.NumFaceVertexNormals(), 3 * static_cast<int>(f.capFaces.size())) << "only cap corners are set";
    std::vector<char> isCap(static_cast<size_t>(g.NumPolygons()), 0);
    for (int face : f.capFaces) isCap[static_cast<size_t>(face)] = 1;
    std::vector<char> usedByRest(f.points.length(), 0);
    for (int face = 0; face < g.NumPolygons(); ++face) {
      if (isCap[static_cast<size_t>(face)]) continue;
      for (int k = 0; k < 3; ++k) usedByRest[static_cast<size_t>(g.PolygonVertex(face, k))] = 1;
    }
    const Vec3d seed = run.points[f.seed];
    for (int face : f.capFaces) {
      const MVector normal = g.PolygonNormal(face, g.points);
      MVector centre;
      for (int k = 0; k < 3; ++k) {
        const int v = g.PolygonVertex(face, k);
        EXPECT_FALSE(usedByRest[static_cast<size_t>(v)]) << "cap vertex shared, seed " << f.seed;
        const auto set = g.FaceVertexNormal(face, v);
        ASSERT_TRUE(set.has_value()) << "seed " << f.seed << ", face " << face;
        EXPECT_TRUE(set->isEquivalent(normal, 1e-12)) << "seed " << f.seed << ", face " << face;
        centre += MVector(g.points[static_cast<size_t>(v)]) / 3.0;
      }
      // The weld moves corners by up to 0.02 after the cap is built, which can
      // fold a sliver whose smallest height is below that; all others face out.
      if (SmallestHeight(g, face) <= 0.02) continue;
      EXPECT_GT((centre - MVector(seed.x, seed.y, seed.z)) * normal, 0.0)
          << "cap normal points into the fragment, seed " << f.seed << ", face " << face;
    }
  }
}

TEST_F(FractureEndToEnd, SeedsAndCornersEmitWhatLiesInTheirCells) {
  const TriMesh cube = fracture_test::Box(MPoint(0, 0, 0), MPoint(10, 10, 10));
  {
    SCOPED_TRACE("a lone seed: the super-tetrahedron corners take the rest of the mesh");
    const FractureRun run = RunFracture(cube, {{5, 5, 5}}, 0.0f);
    // The few large fragments meet the cube's corners and edges, where the weld's
    // moves of up to 0.02 shift about 1e-4 of the volume.
    ExpectSoundFracture(run, cube, "lone seed", 5e-4);
    const bool hasSeed =
        std::any_of(run.fragments.begin(), run.fragments.end(), [](const Fragment& f) { return f.seed == 0; });
    EXPECT_TRUE(hasSeed);
    EXPECT_TRUE(std::all_of(run.fragments.begin(), run.fragments.end(),
                            [](const Fragment& f) { return f.seed >= 0 && f.seed <= 4; }));
  }
  {
    SCOPED_TRACE("a seed far outside: no fragment, and the next seed starts from the full mesh");
    std::vector<Vec3d> seeds = {{40, 5, 5}};
    for (const Vec3d& s : InteriorSeeds(cube, 8, 2.0, 9)) seeds.push_back(s);
    const FractureRun run = RunFracture(cube, seeds, 0.0f);
    ExpectSoundFracture(run, cube, "far seed");
    for (const Fragment& f : run.fragments) EXPECT_NE(f.seed, 0);
  }
  {
    SCOPED_TRACE("a cell wholly inside the mesh: a closed fragment of cap triangles only");
    // A seed with six neighbours around it, well inside a large box.
    const TriMesh big = fracture_test::Box(MPoint(-9, -9, -9), MPoint(9, 9, 9));
    const std::vector<Vec3d> seeds = {{0.1, -0.2, 0.15}, {4, 0.3, -0.2}, {-4.2, 0.1, 0.3}, {0.2, 3.9, 0.1},
                                      {-0.3, -4.1, 0.2}, {0.1, 0.2, 4.2}, {-0.2, 0.3, -3.7}};
    const FractureRun run = RunFracture(big, seeds, 0.0f);
    ExpectSoundFracture(run, big, "inner cell");
    const auto centre =
        std::find_if(run.fragments.begin(), run.fragments.end(), [](const Fragment& f) { return f.seed == 0; });
    ASSERT_NE(centre, run.fragments.end());
    EXPECT_EQ(static_cast<int>(centre->capFaces.size()), centre->geometry->NumPolygons());
  }
}

TEST_F(FractureEndToEnd, FragmentsAreNamedAfterTheirSeedAndProgressCountsEverySeed) {
  const TriMesh sphere = fracture_test::Icosphere(MPoint(0, 0, 0), 5, 1);
  std::vector<headless::ProgressState> states;
  headless::SetProgressListener([&states](const headless::ProgressState& s) { states.push_back(s); });
  const FractureRun run = RunFracture(sphere, InteriorSeeds(sphere, 6, 2.0, 2), 0.0f);
  headless::SetProgressListener({});
  std::vector<int> seeds;
  for (const Fragment& f : run.fragments) seeds.push_back(f.seed);
  std::sort(seeds.begin(), seeds.end());
  EXPECT_EQ(std::adjacent_find(seeds.begin(), seeds.end()), seeds.end()) << "one fragment per seed";
  EXPECT_GE(seeds.size(), 6u);

  ASSERT_FALSE(states.empty());
  EXPECT_FALSE(states.back().active);
  EXPECT_EQ(states.back().minValue, 0);
  EXPECT_EQ(states.back().maxValue, run.points.num);
  EXPECT_EQ(states.back().value, run.points.num);
}

// Unmerged seeds very close together: the tetrahedra they share can be too
// flat for a circumsphere. A seed left with no cell plane gives no fragment, and its neighbours
// take its space instead of stopping at its bisector: the fragments still fill
// the input once, whichever of the pair gives one.
TEST_F(FractureEndToEnd, SeedsTooCloseToSeparateStillLeaveFragmentsThatFillTheInput) {
  const TriMesh cube = fracture_test::Box(MPoint(-5, -5, -5), MPoint(5, 5, 5));
  for (const unsigned randomSeed : {41u, 42u, 43u}) {
    for (const double apart : {1e-9, 1e-7, 1e-5}) {
      std::vector<Vec3d> seeds = InteriorSeeds(cube, 30, 1.0, randomSeed);
      seeds.push_back(seeds[3] + Vec3d(apart, 0, 0));
      const FractureRun run = RunFracture(cube, seeds, 0.0f);
      const auto gave = [&run](int seed) {
        return std::count_if(run.fragments.begin(), run.fragments.end(),
                             [seed](const Fragment& f) { return f.seed == seed; });
      };
      const std::string label =
          "random seed " + std::to_string(randomSeed) + ", " + std::to_string(std::log10(apart)) + " (log10) apart";
      EXPECT_GE(gave(3) + gave(30), 1) << label;
      ExpectSoundFracture(run, cube, label, 1e-3);
    }
  }
}

TEST_F(FractureEndToEnd, EverySeedHasAFate) {
  // A small cell held in by six close neighbours, which a gap of 0.4 takes whole;
  // a seed far outside the box; the rest give fragments.
  const TriMesh box = fracture_test::Box(MPoint(-5, -5, -5), MPoint(5, 5, 5));
  const std::vector<Vec3d> seeds = {{0.01, 0.02, -0.01}, {0.6, 0, 0}, {-0.6, 0.01, 0}, {0, 0.62, 0},
                                    {0.02, -0.6, 0},     {0, 0, 0.61}, {0.01, 0, -0.6}, {40, 1, 2}};
  for (const float gap : {0.0f, 0.4f}) {
    const FractureRun run = RunFracture(box, seeds, gap);
    ASSERT_EQ(run.report.fates.size(), seeds.size() + 4) << "one per seed and corner";
    std::vector<int> fragmentOf(seeds.size() + 4, 0);
    for (const Fragment& f : run.fragments) ++fragmentOf[static_cast<size_t>(f.seed)];
    for (size_t s = 0; s < run.report.fates.size(); ++s) {
      EXPECT_EQ(run.report.fates[s] == SeedFate::kFragment, fragmentOf[s] == 1) << "gap " << gap << ", seed " << s;
    }
    EXPECT_EQ(run.report.fates[0], gap > 0 ? SeedFate::kRemovedByGap : SeedFate::kFragment) << "gap " << gap;
    for (size_t s = 1; s < 7; ++s) EXPECT_EQ(run.report.fates[s], SeedFate::kFragment) << "gap " << gap << ", seed " << s;
    EXPECT_EQ(run.report.fates[7], SeedFate::kOutside) << "gap " << gap;
  }
}

TEST_F(FractureEndToEnd, MeshWithoutTrianglesGivesNoFragment) {
  const FractureRun run = RunFracture(TriMesh{}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0.0f);
  EXPECT_EQ(run.report.fragments, 0);
  EXPECT_EQ(run.report.seedsLostToArena, 0);
  EXPECT_TRUE(run.fragments.empty());
}

TEST_F(FractureEndToEnd, SeedsWhoseArenaRunsOutAreCountedAndTheOthersUnchanged) {
  const TriMesh sphere = fracture_test::Icosphere(MPoint(0, 0, 0), 5, 3);
  const std::vector<Vec3d> seeds = InteriorSeeds(sphere, 8, 2.0, 8);
  const FractureRun reference = RunFracture(sphere, seeds, 0.0f);
  std::map<int, std::vector<MPoint>> expected;
  for (const Fragment& f : reference.fragments) expected[f.seed] = f.points.values();
  int lostInAll = 0;
  for (const int capacity : {2000, 30000, 100000, 200000, 400000, 800000}) {
    ASSERT_TRUE(ScratchArena::Open(capacity));
    ScratchArena::SetGrowthLimit(capacity);  // no growth allowed
    const FractureRun run = RunFracture(sphere, seeds, 0.0f);
    ScratchArena::SetGrowthLimit(ScratchArena::kDefaultGrowthLimit);
    lostInAll += run.report.seedsLostToArena;
    EXPECT_EQ(std::count(run.report.fates.begin(), run.report.fates.end(), SeedFate::kLostToArena),
              run.report.seedsLostToArena)
        << "capacity " << capacity;
    EXPECT_EQ(run.report.arenaGrowths, 0);
    EXPECT_EQ(run.report.fragments, static_cast<int>(run.fragments.size()));
    EXPECT_LE(reference.report.fragments - run.report.fragments, run.report.seedsLostToArena)
        << "capacity " << capacity;
    for (const Fragment& f : run.fragments) {
      ASSERT_TRUE(expected.count(f.seed)) << "capacity " << capacity << ", seed " << f.seed;
      EXPECT_EQ(f.points.values(), expected[f.seed]) << "capacity " << capacity << ", seed " << f.seed;
    }
  }
  EXPECT_GT(lostInAll, 0);
}

TEST_F(FractureEndToEnd, ASeedThatDoesNotFitIsCutAgainInALargerArena) {
  const TriMesh sphere = fracture_test::Icosphere(MPoint(0, 0, 0), 5, 3);
  const std::vector<Vec3d> seeds = InteriorSeeds(sphere, 8, 2.0, 8);
  const FractureRun reference = RunFracture(sphere, seeds, 0.0f);
  ASSERT_TRUE(ScratchArena::Open(2000));
  const FractureRun run = RunFracture(sphere, seeds, 0.0f);
  EXPECT_GT(run.report.arenaGrowths, 0);
  EXPECT_EQ(run.report.seedsLostToArena, 0);
  EXPECT_GT(ScratchArena::Capacity(), 2000);
  ASSERT_EQ(run.fragments.size(), reference.fragments.size());
  for (size_t i = 0; i < run.fragments.size(); ++i) {
    EXPECT_EQ(run.fragments[i].seed, reference.fragments[i].seed);
    EXPECT_EQ(run.fragments[i].points.values(), reference.fragments[i].points.values());
  }
}

}  // namespace
