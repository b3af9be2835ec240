// The headless host's dependency graph: registration, plugs, connections, dirty
// propagation and pull evaluation, driven by small node types defined here.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "headless/Graph.h"
#include "headless/Modules.h"
#include "headless/Scene.h"
#include "maya/MDGModifier.h"
#include "maya/MDataBlock.h"
#include "maya/MFnAttribute.h"
#include "maya/MFnDependencyNode.h"
#include "maya/MFnMesh.h"
#include "maya/MFnPlugin.h"
#include "maya/MFnPluginData.h"
#include "maya/MFnPointArrayData.h"
#include "maya/MPlugArray.h"
#include "maya/MPxData.h"
#include "maya/MPxNode.h"

namespace {

// output = input * factor; pair (first, second) = (input, -input), computed as a
// whole; sum = firstIn + 2 * secondIn of the compound input pairIn; points is a
// stored point array. Counts its computes and records the plugs they were for.
class Scaler : public MPxNode {
 public:
  // Attribute handles shared by all Scaler nodes. initialize assigns them, so they are replaced at
  // each registration, which here means once per test.
  static inline MObject input, factor, output, first, second, pair, firstIn, secondIn, pairIn, sum, points;
  // Counts calls over all nodes together, including calls that compute refuses.
  static inline int computes = 0;
  static inline std::string computed;  // names of the plugs compute was called for, in order
  // When false, compute stores its result but leaves the plug dirty, so a test can see what the
  // host does then.
  static inline bool setsClean = true;

  static void* creator() { return new Scaler; }

  // Creates the attributes, adds them to the type being registered, then declares which inputs
  // dirty which outputs. The handles must be filled before addAttribute and attributeAffects can
  // use them.
  static MStatus initialize() {
    MFnNumericAttribute numeric;
    input = numeric.create("input", "in", MFnNumericData::kFloat, 1.0);
    // The setters act on the attribute the function set created last, so they must stand before
    // the next create call.
    numeric.setMin(0.0);
    factor = numeric.create("factor", "f", MFnNumericData::kFloat, 2.0);
    output = numeric.create("output", "out", MFnNumericData::kFloat);
    // Not writable makes this an output: a connection into it is refused, as RefusedEdits checks.
    numeric.setWritable(false);
    first = numeric.create("first", "fi", MFnNumericData::kFloat);
    numeric.setWritable(false);
    second = numeric.create("second", "se", MFnNumericData::kFloat);
    numeric.setWritable(false);
    firstIn = numeric.create("firstIn", "fin", MFnNumericData::kFloat);
    secondIn = numeric.create("secondIn", "sin", MFnNumericData::kFloat);
    sum = numeric.create("sum", "su", MFnNumericData::kFloat);
    numeric.setWritable(false);
    MFnCompoundAttribute compound;
    // The children exist before the compound, and addChild attaches them to the compound created
    // last.
    pair = compound.create("pair", "pa");
    compound.addChild(first);
    compound.addChild(second);
    pairIn = compound.create("pairIn", "pi");
    compound.addChild(firstIn);
    compound.addChild(secondIn);
    MFnPointArrayData pointData;
    MFnTypedAttribute typed;
    // The last argument is the default value, an empty point array that each node must receive as
    // its own copy.
    points = typed.create("points", "pts", MFnData::kPointArray, pointData.create());
    // The children of pair and pairIn are left out because they come in with their compounds.
    for (const MObject& a : {input, factor, output, pair, pairIn, sum, points}) {
      if (MStatus status = addAttribute(a); !status) return status;
    }
    // A missing line here would leave an output clean, and so stale, after its input changed.
    // points has no line on purpose: setting it must not cause a compute.
    attributeAffects(input, output);
    attributeAffects(factor, output);
    attributeAffects(input, pair);
    attributeAffects(pairIn, sum);
    return MStatus::kSuccess;
  }

  // Handles output, pair and sum, and refuses other plugs. The call is counted and recorded before
  // the plug is looked at, so a refused call for a child such as first shows up in both computes
  // and computed.
  MStatus compute(const MPlug& plug, MDataBlock& block) override {
    ++computes;
    computed += MFnAttribute(plug.attribute()).name().str() + " ";
    if (plug == output) {
      const float value = block.inputValue(input).asFloat() * block.inputValue(factor).asFloat();
      block.outputValue(output).set(value);
    } else if (plug == pair) {
      const float value = block.inputValue(input).asFloat();
      // Both children are written in one go, so marking pair clean afterwards covers valid values
      // in first and second.
      MDataHandle handle = block.outputValue(pair);
      handle.child(first).set(value);
      handle.child(second).set(-value);
    } else if (plug == sum) {
      MDataHandle in = block.inputValue(pairIn);
      block.outputValue(sum).set(in.child(firstIn).asFloat() + 2.0f * in.child(secondIn).asFloat());
    } else {
      // For first or second this answer makes the host try again with the parent plug, pair.
      return MStatus::kUnknownParameter;
    }
    if (setsClean) block.setClean(plug);
    return MStatus::kSuccess;
  }
};

// Plug-in data holding one int; copy duplicates it.
class CounterData : public MPxData {
 public:
  static constexpr unsigned int kId = 0x7F102;
  static void* creator() { return new CounterData; }
  // The cast is unchecked, so source must be a CounterData.
  void copy(const MPxData& source) override { value = static_cast<const CounterData&>(source).value; }
  MTypeId typeId() const override { return MTypeId(kId); }
  MString name() const override { return "CounterData"; }
  int value = 0;
};

constexpr unsigned int kScalerId = 0x7F101;

// Registers Scaler and CounterData afresh for each test under a plug-in object of its own, and
// removes them again afterwards.
class HostGraph : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Scene::Instance().Clear();
    // These statics outlive the nodes, so counts from an earlier test would otherwise carry over.
    Scaler::computes = 0;
    Scaler::computed.clear();
    Scaler::setsClean = true;
    MFnPlugin fn(plugin_);
    ASSERT_TRUE(fn.registerNode("Scaler", MTypeId(kScalerId), Scaler::creator, Scaler::initialize));
    ASSERT_TRUE(fn.registerData("CounterData", MTypeId(CounterData::kId), CounterData::creator));
  }
  void TearDown() override {
    // The scene goes first, so that no node is left in it when its type's registration is dropped.
    headless::Scene::Instance().Clear();
    headless::Registry::Instance().DropRegistrationsOf(plugin_.impl());
  }

  static MObject Create() {
    MDGModifier modifier;
    // The node can be used at once; the tests never call doIt for a creation.
    return modifier.createNode("Scaler");
  }
  static MPlug Plug(const MObject& node, const char* name) { return MFnDependencyNode(node).findPlug(name); }
  // The status of connect itself is dropped, and callers see a refused connection through the
  // result of doIt.
  static MStatus Connect(const MPlug& from, const MPlug& to) {
    MDGModifier modifier;
    modifier.connect(from, to);
    return modifier.doIt();
  }

  // Stands for a loaded plug-in and owns the registrations, which is what lets TearDown find them
  // through its impl.
  MObject plugin_ = headless::NewPluginObject("graph tests");
};

TEST_F(HostGraph, PullComputesOnlyDirtyPlugsAndFollowsAffects) {
  MObject node = Create();
  MPlug output = Plug(node, "out");  // short names find plugs too
  ASSERT_FALSE(output.isNull());
  // The defaults give 1 * 2 = 2.
  EXPECT_FLOAT_EQ(output.asFloat(), 2.0f);
  EXPECT_EQ(Scaler::computes, 1);
  EXPECT_FLOAT_EQ(output.asFloat(), 2.0f);
  EXPECT_EQ(Scaler::computes, 1) << "a clean plug is not computed again";

  ASSERT_TRUE(Plug(node, "factor").setFloat(3.0f));
  EXPECT_FLOAT_EQ(output.asFloat(), 3.0f);
  EXPECT_EQ(Scaler::computes, 2);
  ASSERT_TRUE(Plug(node, "points").setMObject(MFnPointArrayData().create()));
  EXPECT_FLOAT_EQ(output.asFloat(), 3.0f);
  EXPECT_EQ(Scaler::computes, 2) << "points affects nothing";
}

TEST_F(HostGraph, ComputeThatLeavesThePlugDirtyRunsOnEveryPull) {
  Scaler::setsClean = false;
  MPlug output = Plug(Create(), "output");
  output.asFloat();
  output.asFloat();
  EXPECT_EQ(Scaler::computes, 2);
}

TEST_F(HostGraph, ConnectionsCarryValuesAndDirtiness) {
  MObject a = Create(), b = Create();
  ASSERT_TRUE(Connect(Plug(a, "output"), Plug(b, "input")));
  MPlug result = Plug(b, "output");
  EXPECT_FLOAT_EQ(result.asFloat(), 4.0f);  // (1 * 2) * 2
  // Pulling b.output computes b, whose read of its input pulls a.output: one compute on each node.
  EXPECT_EQ(Scaler::computes, 2);
  result.asFloat();
  EXPECT_EQ(Scaler::computes, 2);

  ASSERT_TRUE(Plug(a, "input").setFloat(5.0f));
  EXPECT_FLOAT_EQ(result.asFloat(), 20.0f);
  // The new value at a dirties both nodes across the connection, so two more computes run: 5 * 2 =
  // 10 in a, then 10 * 2 = 20 in b.
  EXPECT_EQ(Scaler::computes, 4);

  MPlugArray sources;
  // The two flags ask for connections where the plug is the destination and where it is the
  // source, in that order.
  EXPECT_TRUE(Plug(b, "input").connectedTo(sources, true, false));
  ASSERT_EQ(sources.length(), 1u);
  EXPECT_EQ(sources[0], Plug(a, "output"));
  EXPECT_EQ(sources[0].node(), a);
  EXPECT_FALSE(Plug(b, "input").connectedTo(sources, false, true)) << "nothing leaves b.input";
}

TEST_F(HostGraph, ChildOfAComputedCompoundIsComputedThroughItsParent) {
  MObject node = Create();
  Plug(node, "input").setFloat(3.0f);
  EXPECT_FLOAT_EQ(Plug(node, "first").asFloat(), 3.0f);
  // The host first asks for the child, is refused, and then computes the parent. Both calls count,
  // which is why computes is 2 below although only one of them stored values.
  EXPECT_EQ(Scaler::computed, "first pair ");
  EXPECT_FLOAT_EQ(Plug(node, "second").asFloat(), -3.0f);
  EXPECT_EQ(Scaler::computes, 2) << "the parent's compute set both children clean";
}

TEST_F(HostGraph, ConnectedCompoundsJoinTheirChildren) {
  MObject a = Create(), b = Create();
  ASSERT_TRUE(Connect(Plug(a, "pair"), Plug(b, "pairIn")));
  Plug(a, "input").setFloat(2.0f);
  EXPECT_FLOAT_EQ(Plug(b, "firstIn").asFloat(), 2.0f);
  EXPECT_FLOAT_EQ(Plug(b, "secondIn").asFloat(), -2.0f);
  // pair is (2, -2), so sum is 2 + 2 * -2 = -2.
  EXPECT_FLOAT_EQ(Plug(b, "sum").asFloat(), -2.0f);
  Plug(a, "input").setFloat(4.0f);
  // Cleared here so that the record below holds only the calls caused by the second change of
  // input.
  Scaler::computed.clear();
  EXPECT_FLOAT_EQ(Plug(b, "sum").asFloat(), -4.0f);
  // sum is recorded on entry, before its read of pairIn reaches the other node. There first is
  // refused and pair computed, which also cleans second, so no call for second follows.
  EXPECT_EQ(Scaler::computed, "sum first pair ") << "sum pulls the source compound while it computes";
  EXPECT_EQ(Plug(b, "firstIn").setFloat(1.0f), MStatus::kInvalidParameter) << "the child's value comes from the source";
  EXPECT_EQ(Connect(Plug(a, "output"), Plug(b, "firstIn")), MStatus::kInvalidParameter)
      << "the child already has its compound's source";
}

TEST_F(HostGraph, RefusedEdits) {
  MObject a = Create(), b = Create();
  // This connection is what makes the cases "second source" and "cycle" below invalid; without it
  // both would join free plugs.
  ASSERT_TRUE(Connect(Plug(a, "output"), Plug(b, "input")));
  struct Case {
    const char* name;
    MPlug from, to;
  };
  // The cycle would run from a.output through b.input and b.output into a.factor, which affects
  // a.output again. The last case is the same loop within a single node, since factor affects
  // output there too.
  const Case cases[] = {
      {"numeric into point array", Plug(a, "output"), Plug(b, "points")},
      {"into an output", Plug(a, "input"), Plug(b, "output")},
      {"second source", Plug(a, "factor"), Plug(b, "input")},
      {"cycle", Plug(b, "output"), Plug(a, "factor")},
      {"compound into numeric", Plug(a, "pair"), Plug(b, "factor")},
      {"onto its own node", Plug(a, "output"), Plug(a, "factor")},
  };
  for (const Case& c : cases) EXPECT_EQ(Connect(c.from, c.to), MStatus::kInvalidParameter) << c.name;
  EXPECT_EQ(Plug(b, "input").setFloat(1.0f), MStatus::kInvalidParameter) << "connected destination";
  // points is typed as a point array, so plug-in data does not fit even though both are data
  // objects.
  EXPECT_EQ(Plug(a, "points").setMObject(MFnPluginData().create(MTypeId(CounterData::kId))),
            MStatus::kInvalidParameter)
      << "data of another kind";
  MStatus status;
  EXPECT_TRUE(MDGModifier().createNode("NoSuchType", &status).isNull());
  EXPECT_EQ(status, MStatus::kInvalidParameter);
}

TEST_F(HostGraph, NumericMinimumClampsWhatIsSet) {
  MPlug input = Plug(Create(), "input");
  // Setting a value below the minimum succeeds and stores the minimum: -5 becomes 0.
  ASSERT_TRUE(input.setFloat(-5.0f));
  EXPECT_FLOAT_EQ(input.asFloat(), 0.0f);
}

TEST_F(HostGraph, EveryNodeGetsItsOwnCopyOfATypedDefault) {
  MObject a = Create(), b = Create();
  // The append edits the data held by a's plug in place, as the next read shows. If the nodes
  // shared the default object, b would see the new point as well.
  MFnPointArrayData(Plug(a, "points").asMObject()).array().append(1, 2, 3);
  EXPECT_EQ(MFnPointArrayData(Plug(a, "points").asMObject()).length(), 1u);
  EXPECT_EQ(MFnPointArrayData(Plug(b, "points").asMObject()).length(), 0u);
}

TEST_F(HostGraph, DeletingANodeDropsItsConnectionsAndReleasesItsType) {
  MObject a = Create(), b = Create();
  ASSERT_TRUE(Connect(Plug(a, "output"), Plug(b, "input")));
  // Pulled before the deletion, so b holds a computed 4 that must not survive the loss of its
  // source.
  EXPECT_FLOAT_EQ(Plug(b, "output").asFloat(), 4.0f);
  MFnPlugin fn(plugin_);
  EXPECT_EQ(fn.deregisterNode(MTypeId(kScalerId)), MStatus::kFailure) << "nodes of the type exist";

  MDGModifier modifier;
  modifier.deleteNode(a);
  ASSERT_TRUE(modifier.doIt());
  EXPECT_FALSE(Plug(b, "input").isConnected());
  // Setting the value works again because the input no longer has a source; 1 * 2 then gives the 2
  // below.
  EXPECT_TRUE(Plug(b, "input").setFloat(1.0f));
  EXPECT_FLOAT_EQ(Plug(b, "output").asFloat(), 2.0f);

  headless::Scene::Instance().Clear();
  EXPECT_EQ(fn.deregisterNode(MTypeId(kScalerId)), MStatus::kFailure) << "a handle still holds a node";
  // Clearing the scene does not destroy nodes that handles still refer to. Both handles must be
  // released before the type can be deregistered.
  a = b = MObject();
  EXPECT_TRUE(fn.deregisterNode(MTypeId(kScalerId)));
}

TEST_F(HostGraph, DeletionsInAnyOrderKeepTheOtherNodesInCreationOrder) {
  auto& scene = headless::Scene::Instance();
  scene.Clear();
  std::vector<MObject> nodes;
  // The names get numbers from 1, so index i holds t followed by i + 1.
  for (int i = 0; i < 6; ++i) nodes.push_back(MObject(scene.CreateTransform("t")));
  // The last, the first, one in the middle, then the new last.
  for (const int index : {5, 0, 2, 4}) {
    MDGModifier modifier;
    ASSERT_TRUE(modifier.deleteNode(nodes[static_cast<size_t>(index)]));
    ASSERT_TRUE(modifier.doIt());
  }
  std::vector<std::string> names;
  for (const auto& node : scene.Nodes()) names.push_back(node->name);
  // Indices 5, 0, 2 and 4 removed t6, t1, t3 and t5.
  EXPECT_EQ(names, (std::vector<std::string>{"t2", "t4"}));
  EXPECT_EQ(scene.FindNode("t6"), nullptr);
  EXPECT_EQ(scene.Rename(*scene.Nodes()[0], "t6"), "t6") << "a deleted node's name is free again";
}

TEST_F(HostGraph, RegistrationRefusesDuplicatesUnknownIdsAndFailingInitializers) {
  MFnPlugin fn(plugin_);
  MFnPlugin other(headless::NewPluginObject("other"));
  // The lambdas capture nothing, so they convert to the plain function pointers that registerNode
  // takes.
  const auto noAttributes = []() -> MStatus { return MStatus::kSuccess; };
  const auto clashingNames = []() -> MStatus {
    MFnNumericAttribute numeric;
    MPxNode::addAttribute(numeric.create("width", "w", MFnNumericData::kFloat));
    // The long names differ but the short name "w" is already taken, so this call fails and its
    // status becomes the initializer's result.
    return MPxNode::addAttribute(numeric.create("weight", "w", MFnNumericData::kFloat));
  };
  EXPECT_EQ(fn.registerNode("Scaler", MTypeId(0x7F1FF), Scaler::creator, noAttributes), MStatus::kInvalidParameter);
  EXPECT_EQ(fn.registerNode("Other", MTypeId(kScalerId), Scaler::creator, noAttributes), MStatus::kInvalidParameter);
  EXPECT_EQ(fn.registerNode("Other", MTypeId(CounterData::kId), Scaler::creator, noAttributes),
            MStatus::kInvalidParameter)
      << "ids are shared by node and data types";
  // Names are shared as well: a data type cannot take the name of a node type.
  EXPECT_EQ(fn.registerData("Scaler", MTypeId(0x7F1FE), CounterData::creator), MStatus::kInvalidParameter);
  EXPECT_EQ(fn.registerNode("Clash", MTypeId(0x7F1FD), Scaler::creator, clashingNames), MStatus::kInvalidParameter);
  EXPECT_FALSE(headless::Registry::Instance().FindNodeType("Clash")) << "a failing initializer registers nothing";

  // No type was registered under this id.
  EXPECT_EQ(fn.deregisterNode(MTypeId(0x7F1FC)), MStatus::kInvalidParameter);
  EXPECT_EQ(other.deregisterNode(MTypeId(kScalerId)), MStatus::kInvalidParameter) << "not the other's type";
  EXPECT_EQ(MPxNode::addAttribute(MFnNumericAttribute().create("late", "l", MFnNumericData::kInt)),
            MStatus::kFailure)
      << "outside an initializer";
}

TEST_F(HostGraph, PluginDataIsCreatedCopiedAndKeepsItsTypeRegistered) {
  MObject original = MFnPluginData().create(MTypeId(CounterData::kId));
  ASSERT_FALSE(original.isNull());
  auto* source = static_cast<CounterData*>(MFnPluginData(original).data());
  source->value = 7;
  // The copy is a separate object filled through CounterData::copy, hence a different address with
  // the same value.
  MObject copy = headless::CopyData(original);
  auto* copied = static_cast<CounterData*>(MFnPluginData(copy).data());
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, source);
  EXPECT_EQ(copied->value, 7);
  EXPECT_EQ(copied->name(), MString("CounterData"));

  MFnPlugin plugin(plugin_);
  EXPECT_EQ(plugin.deregisterData(MTypeId(CounterData::kId)), MStatus::kFailure) << "objects of the type exist";
  // Both handles must go, since each one keeps an object of the type alive.
  original = copy = MObject();
  EXPECT_TRUE(plugin.deregisterData(MTypeId(CounterData::kId)));
  // Once the type is gone, creating data by its id gives a null object.
  EXPECT_TRUE(MFnPluginData().create(MTypeId(CounterData::kId)).isNull());
}

TEST(HostMeshShape, WorldMeshCarriesTheShapesWorldMatrix) {
  auto& scene = headless::Scene::Instance();
  scene.Clear();
  MPointArray points;
  for (auto [x, y, z] : {std::tuple{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) points.append(x, y, z);
  MIntArray counts(1, 3), connects;
  for (int v : {0, 1, 2}) connects.append(v);
  MObject shape = scene.AddMesh("tri", points, counts, connects, MMatrix::translation(5, 0, 0));
  MFnDependencyNode fn(shape);

  MPointArray world, object;
  // The data from worldMesh brings the shape's matrix along, so world space gives 1 + 5 = 6 for
  // vertex 1. Data from outMesh has no such matrix, and the same request returns the object-space
  // points.
  MFnMesh(fn.findPlug("worldMesh").asMObject()).getPoints(world, MSpace::kWorld);
  MFnMesh(fn.findPlug("outMesh").asMObject()).getPoints(object, MSpace::kWorld);
  ASSERT_EQ(world.length(), 3u);
  EXPECT_EQ(world[1], MPoint(6, 0, 0));
  EXPECT_EQ(object[1], MPoint(1, 0, 0));

  // The value is a copy: editing it leaves the shape alone.
  MFnMesh data(fn.findPlug("worldMesh").asMObject());
  data.geometry()->points[0] = MPoint(9, 9, 9);
  EXPECT_EQ(MFnMesh(shape).geometry()->points[0], MPoint(0, 0, 0));
  scene.Clear();
}

}  // namespace
