// Cells right whatever the seeds: grids, a rotated lattice, jittered grids,
// seeds in one plane, a close pair, a seed on the surface and a lone seed, cut
// from a cube and a sphere, through the fracture driver and through the node as
// a host evaluates it. Regular layouts leave the tetrahedralization short of
// Delaunay (its flips stop), so cells miss true neighbours unless the driver
// finds them from the fragments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "HostTestSupport.h"
#include "PluginFixture.h"
#include "TestMeshes.h"
#include "core/ScratchArena.h"
#include "delaunay/Delaunay.h"
#include "core/WorkingFrame.h"
#include "fracture/Fracture.h"
#include "fracture/MissedNeighbours.h"
#include "fracture/SeedMerge.h"
#include "headless/Scene.h"
#include "maya/MFnPointArrayData.h"

namespace {

using fracture_test::TriMesh;

struct Fragment {
  int name = -1;  // the index in the fragment's name
  MPointArray points;
  MIntArray triangles;
};

// The fragment index in "seed<index>Fragment", or -1 for any other name.
int FragmentName(const std::string& name) {
  if (name.rfind("seed", 0) != 0 || name.size() < 12 || name.compare(name.size() - 8, 8, "Fragment") != 0) return -1;
  const std::string digits = name.substr(4, name.size() - 12);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(digits);
}

std::vector<Fragment> SceneFragments() {
  std::vector<Fragment> fragments;
  for (const auto& shape : headless::Scene::Instance().MeshShapes()) {
    if (!shape->parent || FragmentName(shape->parent->name) < 0) continue;
    fragments.push_back({FragmentName(shape->parent->name), fracture_test::ToPointArray(shape->geometry->points),
                         fracture_test::ToIntArray(shape->geometry->polygonConnects)});
  }
  return fragments;
}

// A grid of n^3 seeds `spacing` apart centred at the origin, each coordinate
// moved by up to `jitter`, then turned by `angle` about a skew axis.
std::vector<Vec3d> Grid(int n, double spacing, double jitter = 0.0, double angle = 0.0) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> shift(-jitter, jitter);
  const Vec3d axis = Normalized(Vec3d(1, 2, 3));
  const double c = std::cos(angle), s = std::sin(angle);
  std::vector<Vec3d> seeds;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < n; ++k) {
        Vec3d p((i - 0.5 * (n - 1)) * spacing, (j - 0.5 * (n - 1)) * spacing, (k - 0.5 * (n - 1)) * spacing);
        if (jitter > 0.0) p = p + Vec3d(shift(random), shift(random), shift(random));
        if (angle != 0.0) p = p * c + Cross(axis, p) * s + axis * (Dot(axis, p) * (1.0 - c));  // Rodrigues
        seeds.push_back(p);
      }
    }
  }
  return seeds;
}

struct Layout {
  const char* name;
  std::vector<Vec3d> (*seeds)(const TriMesh& mesh);
  int merged;  // seeds the merge leaves out
};

const Layout kLayouts[] = {
    {"grid 3x3x3", [](const TriMesh&) { return Grid(3, 2.5); }, 0},
    {"grid 4x4x4", [](const TriMesh&) { return Grid(4, 1.8); }, 0},
    {"grid 4x4x4 jittered by 1e-9", [](const TriMesh&) { return Grid(4, 1.8, 1e-9); }, 0},
    {"grid 4x4x4 jittered by 1e-6", [](const TriMesh&) { return Grid(4, 1.8, 1e-6); }, 0},
    {"lattice of co-spherical octets, turned", [](const TriMesh&) { return Grid(3, 2.5, 0.0, 0.5); }, 0},
    {"all seeds in one plane",
     [](const TriMesh&) {
       std::vector<Vec3d> seeds;
       for (int i = 0; i < 4; ++i) {
         for (int j = 0; j < 4; ++j) seeds.push_back(Vec3d((i - 1.5) * 2.0, (j - 1.5) * 2.0, 0.37));
       }
       return seeds;
     },
     0},
    {"two seeds 1e-7 apart",
     [](const TriMesh& mesh) {
       std::vector<Vec3d> seeds = fracture_test::InteriorSeeds(mesh, 8, 2.0, 31);
       seeds.insert(seeds.begin() + 4, seeds[3] + Vec3d(1e-7, 0, 0));
       return seeds;
     },
     1},
    {"a seed on a mesh vertex",
     [](const TriMesh& mesh) {
       std::vector<Vec3d> seeds = fracture_test::InteriorSeeds(mesh, 7, 2.0, 32);
       seeds.push_back(Vec3d(mesh.points[0].x, mesh.points[0].y, mesh.points[0].z));
       return seeds;
     },
     0},
    {"one seed", [](const TriMesh&) { return std::vector<Vec3d>{{0.3, -0.2, 0.1}}; }, 0},
};

struct MeshRow {
  const char* name;
  TriMesh mesh;
  double relativeVolumeTolerance;
};

// The cube's fragments add up to its volume within 2e-5; on the sphere's 1280
// small triangles the rim merges (0.01, 0.02) and the weld (0.02) shave off up
// to 1.2e-4 with 64 seeds (grid 4x4x4), as they do with random seeds.
std::vector<MeshRow> Meshes() {
  return {{"cube", fracture_test::Box(MPoint(-5, -5, -5), MPoint(5, 5, 5)), 1e-4},
          {"sphere", fracture_test::Icosphere(MPoint(0, 0, 0), 5, 3), 2e-4}};
}

// The seeds as the node tetrahedralizes them: merged, then the corners added
// and named after the original list.
struct PreparedSeeds {
  SeedMerge merge;
  List<Tetrahedron> tetrahedra;
  std::map<int, int> pointOfName;  // fragment name -> index in merge.seeds
};

PreparedSeeds Prepare(const std::vector<Vec3d>& seeds) {
  List<Vec3d> list;
  for (const Vec3d& s : seeds) list.Append(s);
  PreparedSeeds prepared;
  prepared.merge = MergeCloseSeeds(list);
  Tetrahedralize(prepared.merge.seeds, prepared.tetrahedra);
  NameSuperTetrahedronCorners(prepared.merge, list.num);
  for (int k = 0; k < prepared.merge.originalIndex.num; ++k) prepared.pointOfName[prepared.merge.originalIndex[k]] = k;
  return prepared;
}

// Closed fragments, one per kept seed and none for a merged one, adding up to
// the input's volume (so none overlaps another), and no vertex beyond the
// bisector of its seed and any other by more than the tolerance.
void ExpectCellsRight(const std::vector<Fragment>& fragments, const PreparedSeeds& prepared, int seedCount,
                      const TriMesh& input, double relativeVolumeTolerance, const std::string& label) {
  const List<Vec3d>& points = prepared.merge.seeds;
  std::map<int, int> perName;
  double total = 0.0;
  double deepest = -1e300;
  for (const Fragment& f : fragments) {
    ++perName[f.name];
    ASSERT_TRUE(prepared.pointOfName.count(f.name)) << label << ": fragment of merged or unknown seed " << f.name;
    EXPECT_EQ(fracture_test::ClosedByPosition(f.points, f.triangles), "") << label << ", fragment " << f.name;
    total += fracture_test::Volume(f.points, f.triangles);
    const int own = prepared.pointOfName.at(f.name);
    for (unsigned i = 0; i < f.triangles.length(); ++i) {
      const MPoint& q = f.points[static_cast<unsigned>(f.triangles[i])];
      for (int k = 0; k < points.num; ++k) {
        if (k == own) continue;
        MPlane bisector;
        BisectorPlane(points[own], points[k], 0.0f, bisector);
        deepest = std::max(deepest, bisector.directedDistance(MVector(q.x, q.y, q.z)));
      }
    }
  }
  EXPECT_LE(deepest, kNearerSeedTolerance) << label << ": a fragment vertex lies in another seed's cell";
  for (int i = 0; i < seedCount; ++i) {
    const bool kept = prepared.merge.mergedInto[i] < 0;
    EXPECT_EQ(perName[i], kept ? 1 : 0) << label << ", seed " << i;
  }
  const double inputVolume = fracture_test::Volume(input.points, input.triangles);
  EXPECT_NEAR(total / inputVolume, 1.0, relativeVolumeTolerance) << label;
}

class SeedLayouts : public PluginFixture {};

TEST_F(SeedLayouts, CellsAreRightThroughTheDriver) {
  for (const MeshRow& mesh : Meshes()) {
    for (const Layout& layout : kLayouts) {
      const std::string label = std::string(mesh.name) + ", " + layout.name;
      const std::vector<Vec3d> seeds = layout.seeds(mesh.mesh);
      const PreparedSeeds prepared = Prepare(seeds);
      EXPECT_EQ(prepared.merge.merged, layout.merged) << label;
      headless::Scene::Instance().Clear();
      MFnMesh input(fracture_test::AddToScene("input", mesh.mesh));
      ASSERT_TRUE(ScratchArena::Open(ScratchArena::kDefaultCapacity));
      FractureSettings settings;
      settings.threads = 4;
      settings.seedNames = &prepared.merge.originalIndex;
      const FractureReport report = FractureMesh(prepared.merge.seeds, prepared.tetrahedra, 0.0f, input, settings);
      ScratchArena::Close();
      EXPECT_EQ(report.fragments, static_cast<int>(SceneFragments().size())) << label;
      ExpectCellsRight(SceneFragments(), prepared, static_cast<int>(seeds.size()), mesh.mesh,
                       mesh.relativeVolumeTolerance, label);
    }
  }
}

TEST_F(SeedLayouts, CellsAreRightThroughTheNode) {
  for (const MeshRow& mesh : Meshes()) {
    for (const Layout& layout : kLayouts) {
      const std::string label = std::string(mesh.name) + ", " + layout.name;
      headless::Scene::Instance().Clear();
      headless::ClearMessages();
      const std::vector<Vec3d> seeds = layout.seeds(mesh.mesh);
      const MObject shape = fracture_test::AddToScene("input", mesh.mesh);
      const MObject node = host_test::CreateNode("KlastorNode");
      ASSERT_TRUE(host_test::Connect(host_test::Plug(shape, "worldMesh"), host_test::Plug(node, "inputMesh")));
      MPointArray positions;
      for (const Vec3d& s : seeds) positions.append(s.x, s.y, s.z);
      ASSERT_TRUE(host_test::Plug(node, "samplesPoints").setMObject(MFnPointArrayData().create(positions)));
      ASSERT_TRUE(host_test::Plug(node, "shrinking").setFloat(0.0f));
      MStatus status;
      host_test::Plug(node, "output").asMObject(&status);
      ASSERT_TRUE(status) << label;
      // The node tetrahedralizes in its working frame: the super-tetrahedron corners
      // whose cells it cuts are the frame's, mapped back here.
      Vec3d meshLo(HUGE_VAL, HUGE_VAL, HUGE_VAL), meshHi(-HUGE_VAL, -HUGE_VAL, -HUGE_VAL);
      Vec3d seedLo = meshLo, seedHi = meshHi;
      for (const MPoint& p : mesh.mesh.points.values()) {
        meshLo = Vec3d(std::min(meshLo.x, p.x), std::min(meshLo.y, p.y), std::min(meshLo.z, p.z));
        meshHi = Vec3d(std::max(meshHi.x, p.x), std::max(meshHi.y, p.y), std::max(meshHi.z, p.z));
      }
      for (const Vec3d& p : seeds) {
        seedLo = Vec3d(std::min(seedLo.x, p.x), std::min(seedLo.y, p.y), std::min(seedLo.z, p.z));
        seedHi = Vec3d(std::max(seedHi.x, p.x), std::max(seedHi.y, p.y), std::max(seedHi.z, p.z));
      }
      const WorkingFrame frame =
          ChooseFractureFrame(meshLo, meshHi, seedLo, seedHi, static_cast<int>(seeds.size()));
      std::vector<Vec3d> working;
      for (const Vec3d& s : seeds) working.push_back(frame.ToWorking(s));
      PreparedSeeds prepared = Prepare(working);
      for (int k = 0; k < prepared.merge.seeds.num; ++k) prepared.merge.seeds[k] = frame.ToScene(prepared.merge.seeds[k]);
      ExpectCellsRight(SceneFragments(), prepared, static_cast<int>(seeds.size()), mesh.mesh,
                       mesh.relativeVolumeTolerance, label);
      int mergeWarnings = 0;
      for (const std::string& warning : Shown(headless::MessageKind::kWarning)) {
        if (warning.find("merged") == std::string::npos) continue;
        ++mergeWarnings;
        EXPECT_EQ(warning.rfind("KlastorNode: " + std::to_string(layout.merged) + " seeds", 0), 0u) << warning;
      }
      EXPECT_EQ(mergeWarnings, layout.merged > 0 ? 1 : 0) << label;
    }
  }
}

// Cells that start from their box or a piece of the input are cut further by
// the missed neighbours' bisectors after their start is proven: the added
// planes only shrink a cell, so each is still the solid the whole input gives.
TEST_F(SeedLayouts, CellStartsStaySoundWhenMissedNeighboursCutFurther) {
  struct Case {
    const char* name;
    TriMesh mesh;
    std::vector<Vec3d> seeds;
  };
  const Case cases[] = {
      {"cube, grid 6x6x6", fracture_test::Box(MPoint(-5, -5, -5), MPoint(5, 5, 5)), Grid(6, 1.5, 1e-3)},
      {"fine sphere, grid 5x5x5 turned", fracture_test::Icosphere(MPoint(0, 0, 0), 5, 4), Grid(5, 1.3, 1e-3, 0.5)},
  };
  for (const Case& c : cases) {
    const PreparedSeeds prepared = Prepare(c.seeds);
    std::map<int, double> volumes[2];
    FractureReport reports[2];
    for (const bool whole : {false, true}) {
      headless::Scene::Instance().Clear();
      MFnMesh input(fracture_test::AddToScene("input", c.mesh));
      ASSERT_TRUE(ScratchArena::Open(ScratchArena::kDefaultCapacity));
      FractureSettings settings;
      settings.threads = 4;
      settings.wholeInputForEveryCell = whole;
      reports[whole] = FractureMesh(prepared.merge.seeds, prepared.tetrahedra, 0.0f, input, settings);
      ScratchArena::Close();
      for (const Fragment& f : SceneFragments()) volumes[whole][f.name] = fracture_test::Volume(f.points, f.triangles);
    }
    EXPECT_GT(reports[0].cellsFromBox + reports[0].cellsFromPiece, 0) << c.name << ": the case must start cells";
    EXPECT_GT(reports[0].cellsMissingNeighbours, 0) << c.name << ": and cut cells further";
    ASSERT_EQ(volumes[0].size(), volumes[1].size()) << c.name;
    for (const auto& [name, volume] : volumes[1]) {
      ASSERT_TRUE(volumes[0].count(name)) << c.name << ", fragment " << name;
      // The merges lose different slivers from different starts (up to 3e-3 of a
      // cell 1.5 across here, as on random seeds).
      EXPECT_NEAR(volumes[0][name], volume, 5e-3 * volume) << c.name << ", fragment " << name;
    }
  }
}

// Every circumcentre of a tetrahedron lies on the bisector of any two of its
// corners, Delaunay or not, so the cell planes stay bisectors where the flips
// stopped short: only missing planes make a cell wrong, never a wrong one.
TEST_F(SeedLayouts, CellPlanesAreBisectorsWhereTheTetrahedralizationIsNotDelaunay) {
  for (const Layout& layout : kLayouts) {
    const PreparedSeeds prepared = Prepare(layout.seeds(Meshes()[0].mesh));
    const List<Vec3d>& points = prepared.merge.seeds;
    List<List<int32_t>> incidence;
    BuildIncidence(points.num, prepared.tetrahedra, incidence);
    List<int32_t> neighbours(32);
    double worst = 0.0;
    for (int s = 0; s < points.num - 4; ++s) {
      CollectNeighbours(s, incidence, prepared.tetrahedra, neighbours);
      for (const int32_t k : neighbours) {
        MPlane plane, bisector;
        if (!CellPlane(s, k, points, incidence, prepared.tetrahedra, 0.0f, plane)) continue;
        BisectorPlane(points[s], points[k], 0.0f, bisector);
        EXPECT_EQ(plane.normal(), bisector.normal()) << layout.name;
        worst = std::max(worst, std::fabs(plane.d() - bisector.d()));
      }
    }
    EXPECT_LT(worst, 1e-9) << layout.name;
  }
}

}  // namespace
