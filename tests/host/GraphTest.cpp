// The plug-in evaluated in the headless host the way an artist wires it: a mesh
// shape feeding a SamplerNode and a KlastorNode, the samples feeding the fracture.
#include <gtest/gtest.h>

#include <cmath>

#include "HostTestSupport.h"
#include "PluginFixture.h"
#include "host/KlastorNodeData.h"
#include "maya/MFnMatrixData.h"
#include "maya/MFnPluginData.h"
#include "maya/MFnPointArrayData.h"

namespace {

using host_test::AddCube;
using host_test::Connect;
using host_test::CreateNode;
using host_test::Fragments;
using host_test::Plug;

// The node handles stay null until Wire has run, so a test calls Wire before PullOutput. Tests
// that build their own graph leave them unused.
class PluginGraph : public PluginFixture {
 protected:
  // The cube is moved to x = 5 so that world and local space can be told apart: local x from -1 to
  // 1 becomes 4 to 6. Both nodes read the same mesh plug.
  void Wire(int sampleCount, float shrinking) {
    cube_ = AddCube("cube", MMatrix::translation(5, 0, 0));
    sampler_ = CreateNode("SamplerNode");
    fracture_ = CreateNode("KlastorNode");
    ASSERT_TRUE(Connect(Plug(cube_, "worldMesh"), Plug(sampler_, "inputMesh")));
    ASSERT_TRUE(Connect(Plug(cube_, "worldMesh"), Plug(fracture_, "inputMesh")));
    ASSERT_TRUE(Connect(Plug(sampler_, "outSamples"), Plug(fracture_, "samples")));
    ASSERT_TRUE(Plug(sampler_, "sampleCount").setInt(sampleCount));
    ASSERT_TRUE(Plug(fracture_, "shrinking").setFloat(shrinking));
  }

  void TearDown() override {
    // The handles are let go before the base class clears the scene and drops the registrations,
    // so no member still refers to a node of a type being removed.
    cube_ = sampler_ = fracture_ = MObject();
    PluginFixture::TearDown();
  }

  // Reading the plug is what triggers the evaluation. The result is null when the data is of
  // another type, so callers check it; `holder` lets them keep the data's handle beside the raw
  // pointer.
  KlastorNodeData* PullOutput(MObject* holder = nullptr) {
    MStatus status;
    MObject data = Plug(fracture_, "output").asMObject(&status);
    EXPECT_TRUE(status);
    if (holder) *holder = data;
    return dynamic_cast<KlastorNodeData*>(MFnPluginData(data).data());
  }

  MObject cube_, sampler_, fracture_;
};

int LiveTetrahedra(const KlastorNodeData& data) {
  int live = 0;
  for (const Tetrahedron& t : data.tetrahedra) live += t.IsLive();
  return live;
}

TEST_F(PluginGraph, PullingOutputSamplesTetrahedralizesAndFractures) {
  Wire(24, 0.0f);
  MObject held;
  KlastorNodeData* data = PullOutput(&held);
  ASSERT_NE(data, nullptr);
  EXPECT_GT(LiveTetrahedra(*data), 24);

  const auto fragments = Fragments();
  ASSERT_GT(fragments.size(), 1u);
  double volume = 0.0;
  for (const auto& fragment : fragments) {
    for (const MPoint& p : fragment->geometry->points) {
      // A fragment left in the cube's local space would have x of at most about 1, at least 4 away
      // from 5, and fail here.
      ASSERT_LE(std::abs(p.x - 5.0), 1.0 + 1e-9) << "fragments are in world space";
      ASSERT_LE(std::abs(p.y), 1.0 + 1e-9);
      ASSERT_LE(std::abs(p.z), 1.0 + 1e-9);
    }
    // The volume is signed, so a fragment with inward winding would lower the sum.
    volume += host_test::Volume(*fragment->geometry);
  }
  // 24 cells in a cube of side 2 are far smaller than the tolerances allow in
  // scene units; the node's working frame makes them large enough.
  EXPECT_NEAR(volume, 8.0, 1e-4 * 8.0) << "with shrinking 0 the fragments fill the cube";

  MObject matrix;
  // The status is an error, since the sampler's compute does not accept this plug, yet the matrix
  // written during the earlier pull is still delivered. It is the inverse of the cube's
  // translation by +5.
  EXPECT_EQ(Plug(sampler_, "worldToLocal").getValue(matrix), MStatus::kUnknownParameter)
      << "worldToLocal is only written while outSamples is computed";
  EXPECT_TRUE(MFnMatrixData(matrix).matrix().isEquivalent(MMatrix::translation(-5, 0, 0)));
}

TEST_F(PluginGraph, SecondPullComputesNothingAndAChangeAddsANewSet) {
  Wire(16, 0.05f);
  MObject held;
  KlastorNodeData* first = PullOutput(&held);
  ASSERT_NE(first, nullptr);
  const size_t firstSet = Fragments().size();
  ASSERT_GT(firstSet, 0u);
  const MPointArray samples = MFnPointArrayData(Plug(sampler_, "outPoints").asMObject()).array();

  // The same pointer alone would not prove that nothing ran, because a real recomputation reuses
  // the object too; the unchanged fragment count does.
  EXPECT_EQ(PullOutput(), first);
  EXPECT_EQ(Fragments().size(), firstSet) << "a clean output is not recomputed";
  EXPECT_EQ(MFnPointArrayData(Plug(sampler_, "outPoints").asMObject()).array().values(), samples.values())
      << "nor are the samples";

  // The new value dirties the output. The old fragments stay in the scene, so with a first set of
  // 16 the total must be above 24 and at most 32.
  ASSERT_TRUE(Plug(fracture_, "shrinking").setFloat(0.1f));
  EXPECT_EQ(PullOutput(), first) << "the output data object is reused";
  // The same seeds cut again; a cell narrower than the wider gap may vanish.
  EXPECT_GT(Fragments().size(), firstSet + firstSet / 2) << "a new set was added";
  EXPECT_LE(Fragments().size(), 2 * firstSet);
  EXPECT_EQ(MFnPointArrayData(Plug(sampler_, "outPoints").asMObject()).array().values(), samples.values())
      << "shrinking does not affect the sampler";
}

TEST_F(PluginGraph, SeedsGivenDirectlyWithoutASampler) {
  const MObject fracture = host_test::FractureNodeOnCubeWithTwoSeeds();
  ASSERT_FALSE(fracture.isNull());
  ASSERT_TRUE(Plug(fracture, "shrinking").setFloat(0.0f));
  Plug(fracture, "output").asMObject();

  int seedFragments = 0;
  for (const auto& fragment : Fragments()) {
    const std::string& name = fragment->parent->name;
    // The search is pinned to position 0, which makes it a prefix test. Including "Fragment" keeps
    // seed10 from matching seed1, and fragments of other seeds are left out. Fragments() returns
    // only shapes with a parent, so the name can be read.
    if (name.rfind("seed0Fragment", 0) == 0 || name.rfind("seed1Fragment", 0) == 0) {
      ++seedFragments;
      // The seeds at x = -0.5 and 0.5 are parted by the plane x = 0, leaving 1 x 2 x 2 = 4 each.
      EXPECT_NEAR(host_test::Volume(*fragment->geometry), 4.0, 1e-6) << name << ": half the cube";
    }
  }
  EXPECT_EQ(seedFragments, 2);
}

TEST_F(PluginGraph, EmptySeedsGiveAnEmptyListAndNoFragments) {
  const MObject cube = AddCube("cube");
  const MObject fracture = CreateNode("KlastorNode");
  ASSERT_TRUE(Connect(Plug(cube, "worldMesh"), Plug(fracture, "inputMesh")));
  MPointArray seeds;
  seeds.append(0, 0, 0);
  ASSERT_TRUE(Plug(fracture, "samplesPoints").setMObject(MFnPointArrayData().create(seeds)));
  MObject held = Plug(fracture, "output").asMObject();
  auto* data = dynamic_cast<KlastorNodeData*>(MFnPluginData(held).data());
  ASSERT_NE(data, nullptr);
  // The list must be filled first, or the zero expected below would also hold for a list that was
  // never touched.
  ASSERT_GT(data->tetrahedra.num, 0);
  const size_t fragments = Fragments().size();

  ASSERT_TRUE(Plug(fracture, "samplesPoints").setMObject(MFnPointArrayData().create()));
  MStatus status;
  // The same data object comes back, so `data` still points at the list that was emptied; the
  // fragments of the first evaluation remain.
  EXPECT_EQ(Plug(fracture, "output").asMObject(&status), held);
  EXPECT_TRUE(status);
  EXPECT_EQ(data->tetrahedra.num, 0);
  EXPECT_EQ(Fragments().size(), fragments);
}

}  // namespace
