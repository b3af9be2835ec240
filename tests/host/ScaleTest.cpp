// The nodes as a host calls them, with the same meshes and seeds in scenes of
// other units and far from the origin: the same fragments, mapped (bit for bit
// when the scale is a power of two, to the last digits far from the origin,
// within the working tolerances otherwise), every one closed and all of them
// together the input's volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../fracture/TestMeshes.h"
#include "HostTestSupport.h"
#include "PluginFixture.h"
#include "core/ScratchArena.h"
#include "delaunay/Delaunay.h"
#include "fracture/Fracture.h"
#include "fracture/Tolerances.h"
#include "host/SamplerNode.h"
#include "maya/MFnMesh.h"
#include "maya/MFnPointArrayData.h"
#include "sampler/InteriorSampler.h"

namespace {

using fracture_test::TriMesh;
using host_test::Connect;
using host_test::CreateNode;
using host_test::Plug;

// How a scene differs from the reference one: p -> p * scale + offset.
struct Placement {
  const char* name;
  double scale;
  Vec3d offset;
  bool exact;  // a power of two and no offset: every number maps exactly
  MPoint Apply(const MPoint& p) const { return {p.x * scale + offset.x, p.y * scale + offset.y, p.z * scale + offset.z}; }
  MPoint Undo(const MPoint& p) const {
    return {(p.x - offset.x) / scale, (p.y - offset.y) / scale, (p.z - offset.z) / scale};
  }
};

const Placement kReference{"x1", 1.0, {}, true};
const Placement kPlacements[] = {
    {"x1e-3", 1e-3, {}, false},
    {"x1e4", 1e4, {}, false},
    {"moved 1e5", 1.0, {1e5, -1e5, 1e5}, false},
    {"x2^-10", std::ldexp(1.0, -10), {}, true},
    {"x2^13", std::ldexp(1.0, 13), {}, true},
};

// One fragment read back from the scene, in the reference scene's units.
struct SceneFragment {
  MPointArray points;
  MIntArray triangles;
  double volume = 0.0;
  MPoint lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
};

// Fragments by transform name ("seed<k>Fragment"), mapped back by the placement.
std::map<std::string, SceneFragment> ReadFragments(const Placement& placement) {
  std::map<std::string, SceneFragment> fragments;
  for (const auto& shape : host_test::Fragments()) {
    SceneFragment f;
    f.triangles = fracture_test::ToIntArray(shape->geometry->polygonConnects);
    for (const MPoint& p : shape->geometry->points) f.points.append(placement.Undo(p));
    f.volume = fracture_test::Volume(f.points, f.triangles);
    for (unsigned i = 0; i < f.triangles.length(); ++i) {
      const MPoint& p = f.points[static_cast<unsigned>(f.triangles[i])];
      f.lo = MPoint(std::min(f.lo.x, p.x), std::min(f.lo.y, p.y), std::min(f.lo.z, p.z));
      f.hi = MPoint(std::max(f.hi.x, p.x), std::max(f.hi.y, p.y), std::max(f.hi.z, p.z));
    }
    fragments.emplace(shape->parent->name, f);
  }
  return fragments;
}

TriMesh Placed(const TriMesh& mesh, const Placement& placement) {
  TriMesh placed = mesh;
  for (unsigned i = 0; i < placed.points.length(); ++i) placed.points[i] = placement.Apply(mesh.points[i]);
  return placed;
}

double Diagonal(const TriMesh& mesh) {
  MPoint lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300);
  for (const MPoint& p : mesh.points.values()) {
    lo = MPoint(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = MPoint(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  }
  return (hi - lo).length();
}

// The fracture's working scale for the placed mesh and seeds, as the node picks it.
double WorkingScale(const TriMesh& mesh, const std::vector<MPoint>& seeds, const Placement& placement) {
  Vec3d meshLo(1e300, 1e300, 1e300), meshHi(-1e300, -1e300, -1e300), seedLo = meshLo, seedHi = meshHi;
  const auto grow = [](Vec3d& lo, Vec3d& hi, const MPoint& p) {
    lo = Vec3d(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = Vec3d(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  };
  for (const MPoint& p : mesh.points.values()) grow(meshLo, meshHi, placement.Apply(p));
  for (const MPoint& p : seeds) grow(seedLo, seedHi, placement.Apply(p));
  return ChooseFractureFrame(meshLo, meshHi, seedLo, seedHi, static_cast<int>(seeds.size())).scale;
}

class NodesAtEveryScale : public PluginFixture {
 protected:
  // Fractures the placed mesh by the placed seeds through a KlastorNode fed by
  // the mesh's shape, shrinking 0, and reads the fragments back.
  std::map<std::string, SceneFragment> Fracture(const TriMesh& mesh, const std::vector<MPoint>& seeds,
                                                const Placement& placement) {
    headless::Scene::Instance().Clear();
    const MObject shape = fracture_test::AddToScene("input", Placed(mesh, placement));
    const MObject fracture = CreateNode("KlastorNode");
    EXPECT_TRUE(Connect(Plug(shape, "worldMesh"), Plug(fracture, "inputMesh")));
    MPointArray placedSeeds;
    for (const MPoint& s : seeds) placedSeeds.append(placement.Apply(s));
    EXPECT_TRUE(Plug(fracture, "samplesPoints").setMObject(MFnPointArrayData().create(placedSeeds)));
    EXPECT_TRUE(Plug(fracture, "shrinking").setFloat(0.0f));
    MStatus status;
    Plug(fracture, "output").asMObject(&status);
    EXPECT_TRUE(status) << placement.name;
    return ReadFragments(placement);
  }
};

// Every fragment closed, the volumes adding up to the input's within 1e-4.
void ExpectSound(const std::map<std::string, SceneFragment>& fragments, const TriMesh& mesh, const std::string& label) {
  ASSERT_GT(fragments.size(), 1u) << label;
  double total = 0.0;
  for (const auto& [name, f] : fragments) {
    EXPECT_EQ(fracture_test::ClosedByPosition(f.points, f.triangles), "") << label << ", " << name;
    total += f.volume;
  }
  const double volume = fracture_test::Volume(mesh.points, mesh.triangles);
  EXPECT_NEAR(total, volume, 1e-4 * volume) << label;
}

struct Layout {
  const char* name;
  std::function<std::vector<MPoint>(const TriMesh&)> seeds;
};

std::vector<MPoint> AsPoints(const std::vector<Vec3d>& seeds) {
  std::vector<MPoint> points;
  for (const Vec3d& s : seeds) points.emplace_back(s.x, s.y, s.z);
  return points;
}

// A 3x3x3 grid over [-0.6, 0.6]^3, each seed moved by up to 0.15 on every axis.
std::vector<MPoint> JitteredGrid(const TriMesh&) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> jitter(-0.15, 0.15);
  std::vector<MPoint> seeds;
  for (int i = 0; i < 27; ++i) {
    seeds.emplace_back(-0.6 + 0.6 * (i % 3) + jitter(random), -0.6 + 0.6 * (i / 3 % 3) + jitter(random),
                       -0.6 + 0.6 * (i / 9) + jitter(random));
  }
  return seeds;
}

const Layout kLayouts[] = {
    {"random 30", [](const TriMesh& m) { return AsPoints(fracture_test::InteriorSeeds(m, 30, 0.1, 5)); }},
    {"jittered grid", JitteredGrid},
    // Cells crowded into one corner are far smaller than the mesh suggests.
    {"corner cluster",
     [](const TriMesh& m) {
       std::vector<MPoint> seeds = AsPoints(fracture_test::InteriorSeeds(m, 6, 0.3, 9));
       std::mt19937 random(4);
       std::uniform_real_distribution<double> near(0.3, 0.5);
       for (int i = 0; i < 40; ++i) seeds.emplace_back(near(random), near(random), near(random));
       return seeds;
     }},
    {"random 300", [](const TriMesh& m) { return AsPoints(fracture_test::InteriorSeeds(m, 300, 0.02, 6)); }},
};

TEST_F(NodesAtEveryScale, CubeAndSphereGiveTheSameFragmentsInEveryPlacement) {
  const std::pair<const char*, TriMesh> meshes[] = {
      {"cube", fracture_test::Box(MPoint(-1, -1, -1), MPoint(1, 1, 1))},
      {"sphere", fracture_test::Icosphere(MPoint(0, 0, 0), 1.0, 3)},
  };
  for (const auto& [meshName, mesh] : meshes) {
    for (const Layout& layout : kLayouts) {
      const std::vector<MPoint> seeds = layout.seeds(mesh);
      const std::string base = std::string(meshName) + ", " + layout.name;
      const auto reference = Fracture(mesh, seeds, kReference);
      ExpectSound(reference, mesh, base + ", x1");
      const double diagonal = Diagonal(mesh);
      const double volume = fracture_test::Volume(mesh.points, mesh.triangles);
      for (const Placement& placement : kPlacements) {
        const std::string label = base + ", " + placement.name;
        const auto fragments = Fracture(mesh, seeds, placement);
        ExpectSound(fragments, mesh, label);
        ASSERT_EQ(fragments.size(), reference.size()) << label;
        for (const auto& [name, f] : fragments) {
          const auto match = reference.find(name);
          ASSERT_NE(match, reference.end()) << label << ": " << name << " has no reference fragment";
          const SceneFragment& r = match->second;
          if (placement.exact) {
            // The working scene is the reference's bit for bit, so is every fragment.
            EXPECT_EQ(f.points.values(), r.points.values()) << label << ", " << name;
            EXPECT_EQ(f.triangles.values(), r.triangles.values()) << label << ", " << name;
            continue;
          }
          // Far from the origin the placement rounds input points in their
          // last digits only. A scale that is not a power of two lands the cells
          // at another working size (within a factor 2 of the reference's),
          // where the absolute weld and rim merges pick other points: a corner
          // then moves by up to twice the weld distance of either frame, and a
          // fragment's volume by a small share of the budget.
          const double weld = 2 * fracture_tolerance::kWeldDistance *
                              std::max(1.0 / WorkingScale(mesh, seeds, kReference),
                                       1.0 / (WorkingScale(mesh, seeds, placement) * placement.scale));
          const bool moved = placement.scale == 1.0;
          EXPECT_NEAR(f.volume, r.volume, (moved ? 1e-9 : 1e-5) * volume) << label << ", " << name;
          EXPECT_LE((f.lo - r.lo).length(), moved ? 1e-9 * diagonal : weld) << label << ", " << name;
          EXPECT_LE((f.hi - r.hi).length(), moved ? 1e-9 * diagonal : weld) << label << ", " << name;
        }
      }
    }
  }
}

// The sampler's points come back in the scene's units: with the generator
// started afresh the same mesh gives the same points in every placement (to
// float digits of the mesh's size), and the fracture of them is sound.
TEST_F(NodesAtEveryScale, SampledSeedsFollowThePlacement) {
  const TriMesh mesh = fracture_test::Icosphere(MPoint(0.3, 0, 0), 1.0, 2);
  const auto sample = [&](const Placement& placement) {
    headless::Scene::Instance().Clear();
    SamplerRandomGenerator().seed(5489);
    const MObject shape = fracture_test::AddToScene("input", Placed(mesh, placement));
    const MObject sampler = CreateNode("SamplerNode");
    const MObject fracture = CreateNode("KlastorNode");
    EXPECT_TRUE(Connect(Plug(shape, "worldMesh"), Plug(sampler, "inputMesh")));
    EXPECT_TRUE(Connect(Plug(shape, "worldMesh"), Plug(fracture, "inputMesh")));
    EXPECT_TRUE(Connect(Plug(sampler, "outSamples"), Plug(fracture, "samples")));
    EXPECT_TRUE(Plug(sampler, "sampleCount").setInt(40));
    EXPECT_TRUE(Plug(fracture, "shrinking").setFloat(0.0f));
    MStatus status;
    Plug(fracture, "output").asMObject(&status);
    EXPECT_TRUE(status) << placement.name;
    std::vector<MPoint> points;
    for (const MPoint& p : MFnPointArrayData(Plug(sampler, "outPoints").asMObject()).array().values()) {
      points.push_back(placement.Undo(p));
    }
    ExpectSound(ReadFragments(placement), mesh, std::string("sampled, ") + placement.name);
    return points;
  };
  const std::vector<MPoint> reference = sample(kReference);
  ASSERT_GE(reference.size(), 40u);
  for (const Placement& placement : kPlacements) {
    const std::vector<MPoint> points = sample(placement);
    ASSERT_EQ(points.size(), reference.size()) << placement.name;
    for (size_t i = 0; i < points.size(); ++i) {
      if (placement.exact) {
        EXPECT_EQ(points[i], reference[i]) << placement.name << ", point " << i;
      } else {
        // The sampler runs in floats: a few units in the last place of the mesh's size.
        EXPECT_LE((points[i] - reference[i]).length(), 1e-6 * Diagonal(mesh)) << placement.name << ", point " << i;
      }
    }
  }
}

// A mesh and seeds already in the working range: the node cuts them as they
// are, so its fragments are bit for bit those of the driver called without a
// frame (what the node did before it had one).
TEST_F(NodesAtEveryScale, GeometryAlreadyInRangeIsCutAsItIs) {
  const TriMesh mesh = fracture_test::Box(MPoint(-30, -22, -15), MPoint(30, 22, 15));
  const std::vector<Vec3d> seeds = fracture_test::InteriorSeeds(mesh, 12, 5.0, 2);
  Vec3d seedLo(1e300, 1e300, 1e300), seedHi(-1e300, -1e300, -1e300);
  for (const Vec3d& s : seeds) {
    seedLo = Vec3d(std::min(seedLo.x, s.x), std::min(seedLo.y, s.y), std::min(seedLo.z, s.z));
    seedHi = Vec3d(std::max(seedHi.x, s.x), std::max(seedHi.y, s.y), std::max(seedHi.z, s.z));
  }
  const WorkingFrame frame = ChooseFractureFrame(Vec3d(-30, -22, -15), Vec3d(30, 22, 15), seedLo, seedHi,
                                                 static_cast<int>(seeds.size()));
  ASSERT_TRUE(frame.IsIdentity()) << "the fixture is meant to sit in the range";

  const auto viaNode = Fracture(mesh, AsPoints(seeds), kReference);
  headless::Scene::Instance().Clear();
  MFnMesh input(fracture_test::AddToScene("input", mesh));
  List<Vec3d> points;
  for (const Vec3d& s : seeds) points.Append(s);
  List<Tetrahedron> tetrahedra;
  Tetrahedralize(points, tetrahedra);
  ASSERT_TRUE(ScratchArena::Open(ScratchArena::kDefaultCapacity));
  FractureMesh(points, tetrahedra, 0.0f, input);
  ScratchArena::Close();
  const auto direct = ReadFragments(kReference);
  ASSERT_EQ(viaNode.size(), direct.size());
  for (const auto& [name, f] : viaNode) {
    ASSERT_EQ(direct.count(name), 1u) << name;
    EXPECT_EQ(f.points.values(), direct.at(name).points.values()) << name;
    EXPECT_EQ(f.triangles.values(), direct.at(name).triangles.values()) << name;
  }
}

}  // namespace
