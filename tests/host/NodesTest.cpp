// The plug-in's node and data classes one at a time: attributes, the data
// type's copy, and the compute paths that the full graph does not reach.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "HostTestSupport.h"
#include "PluginFixture.h"
#include "core/ScratchArena.h"
#include "host/KlastorNode.h"
#include "host/KlastorNodeData.h"
#include "host/SamplerNode.h"
#include "maya/MDataBlock.h"
#include "maya/MFnAttribute.h"
#include "maya/MFnMatrixData.h"
#include "maya/MFnMesh.h"
#include "maya/MFnPlugin.h"
#include "maya/MFnPluginData.h"
#include "maya/MFnPointArrayData.h"
#include "maya/MFnVectorArrayData.h"

namespace {

using host_test::AddCube;
using host_test::Connect;
using host_test::CreateNode;
using host_test::Plug;

// Each test gets a freshly registered plug-in and an empty message record from the base fixture,
// so exact message counts can be checked.
class PluginNodes : public PluginFixture {
 protected:
  // The warnings of one evaluation of a fracture node on `mesh` with the seeds.
  static std::vector<std::string> WarningsOfFracture(const MObject& mesh, const std::vector<MPoint>& seedPoints) {
    const MObject fracture = CreateNode("KlastorNode");
    // EXPECT is used because the ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(Connect(Plug(mesh, "worldMesh"), Plug(fracture, "inputMesh")));
    MPointArray seeds;
    for (const MPoint& p : seedPoints) seeds.append(p);
    EXPECT_TRUE(Plug(fracture, "samplesPoints").setMObject(MFnPointArrayData().create(seeds)));
    MStatus status;
    Plug(fracture, "output").asMObject(&status);
    EXPECT_TRUE(status);
    // This returns the warnings shown since SetUp, not just those of this call, so a test
    // expecting exactly one should evaluate once.
    return Shown(headless::MessageKind::kWarning);
  }
};

// Gives the plug-in's own C++ object behind a node, through which tests reach compute, the data
// block and class members without pulling a plug.
MPxNode* User(const MObject& node) { return MFnDependencyNode(node).userNode(); }

// Calls the node's compute for one of its plugs, as the host would.
MStatus ComputeDirectly(const MObject& node, const MObject& attribute) {
  // Going straight to compute skips the question whether the plug is dirty and returns the node's
  // own status, even for an input that a pull would not compute.
  MDataBlock block = User(node)->forceCache();
  return User(node)->compute(MPlug(node, attribute), block);
}

TEST_F(PluginNodes, AttributesAsDeclared) {
  struct Row {
    const char* type;
    const char* longName;
    const char* shortName;
    MFn::Type kind;
    int dataType;  // MFnData::Type, MFnNumericData::Type, or 0 for a compound
    const char* parent;
    bool writable, storable, hidden;
  };
  // The flags of a compound are listed separately from those of its children: outSamples is
  // writable and storable although outPoints and outNormals are neither.
  const Row rows[] = {
      {"SamplerNode", "sampleCount", "s", MFn::kNumericAttribute, MFnNumericData::kInt, "", true, true, false},
      {"SamplerNode", "inputMesh", "m", MFn::kTypedAttribute, MFnData::kMesh, "", true, false, true},
      {"SamplerNode", "outPoints", "osp", MFn::kTypedAttribute, MFnData::kPointArray, "outSamples", false, false, true},
      {"SamplerNode", "outNormals", "osn", MFn::kTypedAttribute, MFnData::kVectorArray, "outSamples", false, false,
       false},
      {"SamplerNode", "outSamples", "os", MFn::kCompoundAttribute, 0, "", true, true, true},
      {"SamplerNode", "worldToLocal", "wtl", MFn::kTypedAttribute, MFnData::kMatrix, "", false, false, true},
      {"KlastorNode", "samplesPoints", "sp", MFn::kTypedAttribute, MFnData::kPointArray, "samples", true, false, false},
      {"KlastorNode", "samplesNormals", "sn", MFn::kTypedAttribute, MFnData::kVectorArray, "samples", true, false,
       false},
      {"KlastorNode", "samples", "s", MFn::kCompoundAttribute, 0, "", true, true, true},
      {"KlastorNode", "inputMesh", "m", MFn::kTypedAttribute, MFnData::kMesh, "", true, false, true},
      {"KlastorNode", "shrinking", "sh", MFn::kNumericAttribute, MFnNumericData::kFloat, "", true, true, false},
      {"KlastorNode", "output", "out", MFn::kTypedAttribute, MFnData::kPlugin, "", false, false, true},
  };
  const MObject sampler = CreateNode("SamplerNode");
  const MObject fracture = CreateNode("KlastorNode");
  for (const Row& row : rows) {
    // Short names are unique only within a node: "s" is sampleCount on one and samples on the
    // other, so the type must pick the node before the lookup.
    const MObject& node = std::string(row.type) == "SamplerNode" ? sampler : fracture;
    const MPlug plug = Plug(node, row.shortName);
    ASSERT_FALSE(plug.isNull()) << row.longName;
    EXPECT_EQ(plug, Plug(node, row.longName)) << row.longName;
    MFnAttribute attribute(plug.attribute());
    EXPECT_EQ(attribute.name(), MString(row.longName));
    EXPECT_EQ(plug.attribute().apiType(), row.kind) << row.longName;
    // The number is taken from a different enum depending on the kind, so it means something only
    // together with the kind checked just above.
    const int dataType = row.kind == MFn::kTypedAttribute     ? MFnTypedAttribute(plug.attribute()).attrType()
                         : row.kind == MFn::kNumericAttribute ? MFnNumericAttribute(plug.attribute()).unitType()
                                                              : 0;
    EXPECT_EQ(dataType, row.dataType) << row.longName;
    // A top-level plug gives an empty name, which matches the empty parent in its row.
    EXPECT_EQ(plug.isChild() ? MFnAttribute(plug.parent().attribute()).name() : MString(), MString(row.parent))
        << row.longName;
    EXPECT_EQ(attribute.isWritable(), row.writable) << row.longName;
    EXPECT_EQ(attribute.isStorable(), row.storable) << row.longName;
    EXPECT_EQ(attribute.isHidden(), row.hidden) << row.longName;
  }
}

TEST_F(PluginNodes, DefaultsOfAFreshNode) {
  const MObject sampler = CreateNode("SamplerNode");
  EXPECT_EQ(Plug(sampler, "sampleCount").asInt(), 1000);
  ASSERT_TRUE(Plug(sampler, "sampleCount").setInt(0));
  EXPECT_EQ(Plug(sampler, "sampleCount").asInt(), 1) << "sampleCount cannot go below 1";
  // The data block is read directly so that nothing is evaluated: both sample arrays already hold
  // data objects on a fresh node, while the matrix has none.
  MDataBlock samplerBlock = User(sampler)->forceCache();
  EXPECT_TRUE(samplerBlock.outputValue(Sampler::outPoints).data().hasFn(MFn::kPointArrayData));
  EXPECT_TRUE(samplerBlock.outputValue(Sampler::outNormals).data().hasFn(MFn::kVectorArrayData));
  EXPECT_TRUE(samplerBlock.outputValue(Sampler::worldToLocal).data().isNull());
  // The cast is valid because the node was created as "SamplerNode". The accelerator is built by
  // an evaluation, not by creating the node.
  EXPECT_FALSE(static_cast<Sampler*>(User(sampler))->Engine().HasAccelerator());

  const MObject fracture = CreateNode("KlastorNode");
  EXPECT_FLOAT_EQ(Plug(fracture, "shrinking").asFloat(), 1.0f);
  // Pulling the plug instead would evaluate the node and create the very data whose absence is
  // checked.
  EXPECT_TRUE(User(fracture)->forceCache().outputValue(KlastorNode::output).data().isNull())
      << "a fresh node holds no data on output";
}

TEST_F(PluginNodes, CopyingKlastorDataGivesAnIndependentListWithTheSameRecords) {
  MObject original = MFnPluginData().create(KlastorNodeData::id);
  auto* source = dynamic_cast<KlastorNodeData*>(MFnPluginData(original).data());
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->name(), MString("KlastorData"));
  EXPECT_EQ(source->typeId(), MTypeId(0x80777));
  EXPECT_EQ(source->tetrahedra.num, 0);
  EXPECT_EQ(source->tetrahedra.granularity, 16);
  // A granularity other than the default 16 shows whether the copy takes it over: seven records in
  // steps of 5 need a capacity of 10, where the default would give 16.
  source->tetrahedra.SetGranularity(5);
  for (int i = 0; i < 7; ++i) {
    Tetrahedron t;
    // Each record gets different values, for example vertices 2, 3, 4, 5 and neighbour 1 for i =
    // 2, so a lost or misplaced record shows in the byte comparison.
    for (int k = 0; k < 4; ++k) t.vertices[k] = i + k;
    t.neighbours[0] = i - 1;
    source->tetrahedra.Append(t);
  }

  MObject duplicate = headless::CopyData(original);
  auto* copy = dynamic_cast<KlastorNodeData*>(MFnPluginData(duplicate).data());
  ASSERT_NE(copy, nullptr);
  // Separate storage is required before the rest: with a shared array the comparisons below would
  // pass trivially.
  ASSERT_NE(copy->tetrahedra.items, source->tetrahedra.items);
  EXPECT_EQ(copy->tetrahedra.num, 7);
  EXPECT_EQ(copy->tetrahedra.size, 10) << "capacity kept";
  EXPECT_EQ(copy->tetrahedra.granularity, 5);
  // Only the seven records in use are compared, not the three spare slots of the capacity.
  EXPECT_EQ(std::memcmp(copy->tetrahedra.items, source->tetrahedra.items, 7 * sizeof(Tetrahedron)), 0);
  // Record 0 started with vertex 0, so the copy must still show 0 after the source is set to 99.
  source->tetrahedra[0].vertices[0] = 99;
  EXPECT_EQ(copy->tetrahedra[0].vertices[0], 0);

  copy->copy(*copy);
  EXPECT_EQ(copy->tetrahedra.num, 7) << "copying from itself changes nothing";
}

// A point-array source whose evaluation always fails.
struct FailingSource : MPxNode {
  // The attribute handle is set by initialize, so it is usable only once the type has been
  // registered.
  static inline MObject points;
  static void* creator() { return new FailingSource; }
  static MStatus initialize() {
    MFnTypedAttribute typed;
    points = typed.create("points", "p", MFnData::kPointArray);
    typed.setWritable(false);
    return addAttribute(points);
  }
  // The failure does not depend on the plug, so a node connected to "points" cannot get its seeds.
  MStatus compute(const MPlug&, MDataBlock&) override { return MStatus::kFailure; }
};

TEST_F(PluginNodes, FractureComputeRefusesOtherPlugsAndUnreadableSeeds) {
  const MObject fracture = CreateNode("KlastorNode");
  // "shrinking" is an input, so compute has nothing to do for it. This node answers with
  // kInvalidParameter, whereas the sampler uses kUnknownParameter.
  EXPECT_EQ(ComputeDirectly(fracture, KlastorNode::shrinking), MStatus::kInvalidParameter);

  // A seed source whose evaluation fails: the failure is not hidden by the
  // successful read of "shrinking" that follows it.
  MObject other = headless::NewPluginObject("failing source");
  // The extra type is registered under a plug-in object of its own, which lets it be dropped
  // without touching the types under test.
  ASSERT_TRUE(MFnPlugin(other).registerNode("FailingSource", MTypeId(0x7F401), FailingSource::creator,
                                            FailingSource::initialize));
  const MObject source = CreateNode("FailingSource");
  ASSERT_TRUE(Connect(Plug(source, "points"), Plug(fracture, "samplesPoints")));
  MStatus status;
  EXPECT_TRUE(Plug(fracture, "output").asMObject(&status).isNull()) << "no output data was made";
  // The source returned kFailure, so this status is the fracture node's own answer and not the
  // source's passed through.
  EXPECT_EQ(status, MStatus::kInvalidParameter);
  // The scene is emptied first, so that no FailingSource node outlives its type. The fixture's
  // TearDown drops only the registrations of plugin_, so the extra type has to be removed here.
  headless::Scene::Instance().Clear();
  headless::Registry::Instance().DropRegistrationsOf(other.impl());
}

TEST_F(PluginNodes, SeedsLostToTheArenaAreReportedAsAWarning) {
  const MObject fracture = host_test::FractureNodeOnCubeWithTwoSeeds();
  ASSERT_FALSE(fracture.isNull());

  // Both settings are needed: with the small capacity alone, the arena could still grow up to the
  // default limit.
  ScratchArena::SetConfiguredCapacity(64);
  ScratchArena::SetGrowthLimit(64);
  MStatus status;
  Plug(fracture, "output").asMObject(&status);
  // The settings are static and would carry over into later tests, so they are restored before the
  // first check that could end this test.
  ScratchArena::SetConfiguredCapacity(ScratchArena::kDefaultCapacity);
  ScratchArena::SetGrowthLimit(ScratchArena::kDefaultGrowthLimit);
  // Losing the seeds does not fail the evaluation: the output is delivered, no fragments appear,
  // and the warning is the only sign.
  EXPECT_TRUE(status);
  EXPECT_TRUE(host_test::Fragments().empty());
  const auto warnings = Shown(headless::MessageKind::kWarning);
  ASSERT_EQ(warnings.size(), 1u);
  // Only the start of the text is compared. The message counts 6 seeds although two were set on
  // the plug.
  EXPECT_EQ(warnings[0].rfind("KlastorNode: 6 seeds gave no fragment because their tables did not fit even in a 64-byte scratch arena", 0), 0u)
      << warnings[0];
}

// One scene mesh of the boxes (lo, hi), each a closed shell of six quads.
MObject AddBoxesMesh(const char* name, const std::vector<std::pair<MPoint, MPoint>>& boxes) {
  MPointArray points;
  MIntArray counts, connects;
  // The corner order makes the quads face outward as long as lo is below hi on each axis; swapping
  // a single axis would turn the shell inside out.
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& [lo, hi] : boxes) {
    // Taken before the corners are appended: the second box starts at 8 and uses vertices 8 to 15,
    // so the boxes share no vertex and stay separate shells.
    const int base = static_cast<int>(points.length());
    // The bits of i choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is
    // therefore (hi.x, lo.y, hi.z).
    for (int i = 0; i < 8; ++i) points.append(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    for (const auto& quad : quads) {
      counts.append(4);
      for (int v : quad) connects.append(base + v);
    }
  }
  return headless::Scene::Instance().AddMesh(name, points, counts, connects, MMatrix());
}

TEST_F(PluginNodes, AMeshFinerThanTheWeldIsReportedAsAWarning) {
  // The cube of side 2 with a speck inside it: a closed box of side 1e-5, far
  // below the weld distance at the cell size of two seeds, its 36 edge uses
  // half of the mesh's.
  const MObject mesh = AddBoxesMesh("specked", {{MPoint(-0.7, -1, -1), MPoint(1.3, 1, 1)},
                                                {MPoint(0.3 - 5e-6, -5e-6, -5e-6), MPoint(0.3 + 5e-6, 5e-6, 5e-6)}});
  // The seeds are parted by the plane x = 0, well clear of the speck at x = 0.3, so the cut does
  // not pass through it.
  const auto warnings = WarningsOfFracture(mesh, {MPoint(-0.5, 0, 0), MPoint(0.5, 0, 0)});
  ASSERT_EQ(warnings.size(), 1u);
  // Six quads make 12 triangles with 3 edge uses each, 36 per box and 72 in all; only the speck's
  // 36 are too short.
  EXPECT_EQ(warnings[0].rfind("KlastorNode: 36 of 72 mesh edges are shorter than the weld distance", 0), 0u)
      << warnings[0];
}

TEST_F(PluginNodes, AMeshThatIntersectsItselfIsReportedAsAWarning) {
  // Two boxes welded into one mesh that pass through each other: the surface
  // bounds no solid where they overlap.
  const MObject mesh =
      AddBoxesMesh("overlapping", {{MPoint(-1, -1, -1), MPoint(1, 1, 1)}, {MPoint(0.1, 0.3, -0.3), MPoint(2, 2.1, 1.9)}});
  // One seed lies in each box, outside the other. The boxes overlap from x = 0.1 to 1, y = 0.3 to
  // 1 and z = -0.3 to 1, and no two of their faces share a plane.
  const auto warnings = WarningsOfFracture(mesh, {MPoint(-0.5, 0, 0), MPoint(1.5, 1, 1)});
  ASSERT_EQ(warnings.size(), 1u);
  // The prefix stops at the bracket, so the details the message gives there are left open.
  EXPECT_EQ(warnings[0].rfind("KlastorNode: the input mesh intersects itself (", 0), 0u) << warnings[0];
  EXPECT_NE(warnings[0].find("fragments cut there may come out open"), std::string::npos) << warnings[0];
}

TEST_F(PluginNodes, EveryEvaluationShowsOneLineOfStageTimes) {
  const MObject fracture = host_test::FractureNodeOnCubeWithTwoSeeds();
  ASSERT_FALSE(fracture.isNull());
  // The order counts as well as the names, since the parsed list is compared as a whole.
  const std::vector<std::string> stages = {"tetrahedralize", "cellPlanes", "readMesh", "pieces", "split",
                                           "cap",            "discard",    "weld",     "seal",   "emit"};
  for (int evaluation = 1; evaluation <= 2; ++evaluation) {
    if (evaluation == 2) {
      ASSERT_TRUE(Plug(fracture, "shrinking").setFloat(0.1f));  // dirties "output"
    }
    MStatus status;
    Plug(fracture, "output").asMObject(&status);
    ASSERT_TRUE(status);
    const auto lines = Shown(headless::MessageKind::kInfo);
    // Messages pile up from SetUp on, so evaluation n must leave exactly n lines, the last of them
    // new.
    ASSERT_EQ(lines.size(), static_cast<size_t>(evaluation));
    const std::string prefix = "KlastorNode: stage seconds:";
    ASSERT_EQ(lines.back().rfind(prefix, 0), 0u) << lines.back();
    std::istringstream fields(lines.back().substr(prefix.size()));
    std::vector<std::string> names;
    double total = 0.0;
    // Extraction splits at white space, so each field must be one unbroken name=seconds pair.
    for (std::string field; fields >> field;) {
      const size_t equals = field.find('=');
      ASSERT_NE(equals, std::string::npos) << field;
      names.push_back(field.substr(0, equals));
      size_t used = 0;
      const double seconds = std::stod(field.substr(equals + 1), &used);
      // The number must reach the end of the field: for "weld=0.5s" stod reads 3 characters where
      // 9 - 4 - 1 = 4 remain, so a trailing unit fails.
      EXPECT_EQ(used, field.size() - equals - 1) << field;
      EXPECT_GE(seconds, 0.0) << field;
      EXPECT_LT(seconds, 60.0) << field;
      total += seconds;
    }
    EXPECT_EQ(names, stages);
    EXPECT_GT(total, 0.0) << "two cells were cut and emitted";
  }
}

TEST_F(PluginNodes, SamplerKnowsOnlyOutSamplesAndInputMesh) {
  const MObject sampler = CreateNode("SamplerNode");
  // Even the children of outSamples are refused when compute is called on them directly, although
  // pulling outPoints works, as Samples shows.
  for (const MObject* attribute : {&Sampler::worldToLocal, &Sampler::outPoints, &Sampler::outNormals,
                                   &Sampler::sampleCount}) {
    EXPECT_EQ(ComputeDirectly(sampler, *attribute), MStatus::kUnknownParameter)
        << MFnAttribute(*attribute).name();
  }
}

// The points held by the sampler's "outPoints", pulled.
MPointArray Samples(const MObject& sampler) {
  // This evaluates the sampler if the plug is dirty, so a call after a changed input gives new
  // points and a call on a clean plug the old ones.
  return MFnPointArrayData(Plug(sampler, "outPoints").asMObject()).array();
}

bool AllInsideCubeAt(const MPointArray& points, double x) {
  for (unsigned int i = 0; i < points.length(); ++i) {
    const MPoint& p = points[i];
    // The faces themselves count as inside; there is no tolerance beyond the half side of 1.
    if (std::abs(p.x - x) > 1.0 || std::abs(p.y) > 1.0 || std::abs(p.z) > 1.0) return false;
  }
  // An empty array is rejected, or a sampler that produced nothing would pass as being inside any
  // cube.
  return points.length() > 0;
}

TEST_F(PluginNodes, SamplerKeepsItsAcceleratorUntilAskedToComputeInputMesh) {
  const MObject sampler = CreateNode("SamplerNode");
  Plug(sampler, "sampleCount").setInt(20);
  // Mesh values set directly, without a connection from a shape.
  const MObject near = AddCube("near"), far = AddCube("far", MMatrix::translation(10, 0, 0));
  // The meshes sit 10 apart, covering x from -1 to 1 and from 9 to 11, so the samples' position
  // tells which mesh they came from.
  ASSERT_TRUE(Plug(sampler, "inputMesh").setMObject(Plug(near, "worldMesh").asMObject()));
  const MPointArray first = Samples(sampler);
  // The requested count is a lower bound, as the sampler may return more points; the normals must
  // match the actual number.
  EXPECT_GE(first.length(), 20u);
  EXPECT_EQ(MFnVectorArrayData(Plug(sampler, "outNormals").asMObject()).length(), first.length());
  EXPECT_TRUE(AllInsideCubeAt(first, 0.0));
  EXPECT_TRUE(User(sampler)->forceCache().outputValue(Sampler::worldToLocal).data().isNull())
      << "no shape is connected, so worldToLocal is not written";

  ASSERT_TRUE(Plug(sampler, "inputMesh").setMObject(Plug(far, "worldMesh").asMObject()));
  // The new mesh alone does not replace the accelerator, so the samples still come from the cube
  // at x = 0.
  EXPECT_TRUE(AllInsideCubeAt(Samples(sampler), 0.0)) << "the first accelerator is reused";

  // Computing inputMesh makes the sampler give up the old accelerator; changing the count from 20
  // to 21 then makes the next pull compute again.
  EXPECT_TRUE(ComputeDirectly(sampler, Sampler::inputMesh));
  Plug(sampler, "sampleCount").setInt(21);
  EXPECT_TRUE(AllInsideCubeAt(Samples(sampler), 10.0)) << "rebuilt from the current mesh";
}

TEST_F(PluginNodes, DegenerateMeshGivesEmptyCleanSamplesAndOneError) {
  MPointArray points;
  for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) points.append(x, y, 0);
  MIntArray counts(1, 4), connects;
  for (int v : {0, 1, 2, 3}) connects.append(v);
  // A flat unit square in the plane z = 0 encloses no volume, which is what makes this input
  // degenerate.
  const MObject quad = headless::Scene::Instance().AddMesh("quad", points, counts, connects);
  const MObject sampler = CreateNode("SamplerNode");
  ASSERT_TRUE(Connect(Plug(quad, "worldMesh"), Plug(sampler, "inputMesh")));

  MStatus status;
  EXPECT_EQ(MFnPointArrayData(Plug(sampler, "outPoints").asMObject(&status)).length(), 0u);
  // The pull succeeds with an empty array and the error is only shown as a message. That leaves
  // the plug clean, so the pull below does not repeat it.
  EXPECT_TRUE(status);
  EXPECT_EQ(Samples(sampler).length(), 0u);
  EXPECT_EQ(Shown(headless::MessageKind::kError), std::vector<std::string>{"Sampler:: input mesh is degenerate"})
      << "the second pull finds the plug clean";
}

}  // namespace
