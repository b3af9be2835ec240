// Registration and deregistration of the plug-in's types: the order, the first
// failure stopping the sequence with its context word, and no undo.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "HostTestSupport.h"
#include "headless/Graph.h"
#include "headless/Modules.h"
#include "host/Plugin.h"
#include "maya/MFnPlugin.h"
#include "maya/MPxData.h"

namespace {

using host_test::CreateNode;
using host_test::Plug;

// Exists only to occupy a node type's name or id. It has no attributes, so it can be registered
// without an initialize function.
class Dummy : public MPxNode {
 public:
  static void* creator() { return new Dummy; }
};

// The data counterpart of Dummy, with the overrides that make it instantiable. The id and name it
// reports play no part in the collision: the test registers it under those of the case.
class DummyData : public MPxData {
 public:
  static void* creator() { return new DummyData; }
  void copy(const MPxData&) override {}
  MTypeId typeId() const override { return MTypeId(0x7F301); }
  MString name() const override { return "DummyData"; }
};

// The plug-in's type names that the given plug-in object has registered.
std::set<std::string> TypesRegisteredBy(const MObject& plugin) {
  const auto& registry = headless::Registry::Instance();
  std::set<std::string> names;
  for (const char* name : {"SamplerNode", "KlastorNode"}) {
    // Finding the name is not enough: a type registered by the other plug-in must not count as
    // this one's.
    if (auto type = registry.FindNodeType(name); type && type->plugin == plugin.impl()) names.insert(name);
  }
  if (auto type = registry.FindDataType("KlastorData"); type && type->plugin == plugin.impl()) {
    names.insert("KlastorData");
  }
  return names;
}

// Unlike PluginFixture, this one does not register the plug-in, since registering is what the
// tests examine. TearDown clears the scene before dropping the types and covers both plug-in
// objects, whatever state a test stopped in.
class PluginRegistration : public ::testing::Test {
 protected:
  void TearDown() override {
    headless::Scene::Instance().Clear();
    headless::Registry::Instance().DropRegistrationsOf(plugin_.impl());
    headless::Registry::Instance().DropRegistrationsOf(other_.impl());
  }

  MObject plugin_ = headless::NewPluginObject("Klastor");
  MObject other_ = headless::NewPluginObject("another plug-in");
};

TEST_F(PluginRegistration, RegistersAndRemovesAllThreeTypes) {
  ASSERT_TRUE(initializePlugin(plugin_));
  EXPECT_EQ(TypesRegisteredBy(plugin_), (std::set<std::string>{"SamplerNode", "KlastorData", "KlastorNode"}));
  const auto& registry = headless::Registry::Instance();
  EXPECT_EQ(registry.FindNodeType("SamplerNode")->id, 0x80099u);
  EXPECT_EQ(registry.FindNodeType("KlastorNode")->id, 0x80097u);
  EXPECT_EQ(registry.FindDataType("KlastorData")->id, 0x80777u);
  EXPECT_EQ(registry.FindDataType("KlastorData")->kind, MPxData::kGeometryData);
  MFnPlugin fn(plugin_);
  EXPECT_EQ(fn.vendor(), MString(KLASTOR_VENDOR));
  EXPECT_EQ(fn.version(), MString("2011"));
  EXPECT_EQ(fn.apiVersion(), MString("Any"));
  EXPECT_STREQ(MApiVersion, "201104");

  ASSERT_TRUE(uninitializePlugin(plugin_));
  EXPECT_TRUE(TypesRegisteredBy(plugin_).empty());
}

TEST_F(PluginRegistration, FirstFailingRegistrationStopsTheSequence) {
  struct Case {
    const char* name;
    bool takeNode;  // the other plug-in takes a node type, else a data type
    const char* takenName;
    unsigned int takenId;
    const char* contextWord;
    std::set<std::string> registeredAfter;
  };
  // Each case blocks one step further along the order SamplerNode, KlastorData, KlastorNode, so
  // the set left behind grows by one type. The first two collide by name under a different id; the
  // third collides by id under a different name.
  const Case cases[] = {
      {"SamplerNode known", true, "SamplerNode", 0x7F302, "registerNode", {}},
      {"KlastorData known", false, "KlastorData", 0x7F303, "registerData", {"SamplerNode"}},
      {"KlastorNode id taken", true, "Other", 0x80097, "registerNode", {"SamplerNode", "KlastorData"}},
  };
  for (const Case& c : cases) {
    // The other plug-in registers first, so that the plug-in under test is the one refused.
    MFnPlugin other(other_);
    ASSERT_TRUE(c.takeNode ? other.registerNode(c.takenName, MTypeId(c.takenId), Dummy::creator, nullptr)
                           : other.registerData(c.takenName, MTypeId(c.takenId), DummyData::creator))
        << c.name;
    // Capture covers only this call, so the text compared below is exactly what the failed
    // registration printed.
    testing::internal::CaptureStderr();
    const MStatus status = initializePlugin(plugin_);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, MStatus::kInvalidParameter) << c.name;
    EXPECT_EQ(printed, std::string(c.contextWord) + ": Invalid parameter\n") << c.name;
    EXPECT_EQ(TypesRegisteredBy(plugin_), c.registeredAfter) << c.name << ": earlier steps are not undone";
    // The types registered before the failure are still there and would make the next case fail at
    // its first step, so both plug-ins are emptied.
    headless::Registry::Instance().DropRegistrationsOf(plugin_.impl());
    headless::Registry::Instance().DropRegistrationsOf(other_.impl());
  }
}

TEST_F(PluginRegistration, FailingDeregistrationStopsAndKeepsTheRest) {
  ASSERT_TRUE(initializePlugin(plugin_));
  // A sampler in the scene keeps its type, and so everything after it.
  MObject sampler = CreateNode("SamplerNode");
  testing::internal::CaptureStderr();
  EXPECT_EQ(uninitializePlugin(plugin_), MStatus::kFailure);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "deregisterNode: Failure\n");
  // The sampler type is the first to be removed, so its refusal leaves all three in place.
  EXPECT_EQ(TypesRegisteredBy(plugin_).size(), 3u);

  // KlastorData held by a fracture node's output: the data type stays, and so
  // does "KlastorNode", which comes after it.
  headless::Scene::Instance().Clear();
  // The local handle is released as well as the scene's node, so nothing here holds on to the
  // sampler type any longer.
  sampler = MObject();
  MObject fracture = CreateNode("KlastorNode");
  // Even with nothing connected, the pull leaves a data object on the output, and that instance
  // keeps KlastorData in use.
  ASSERT_FALSE(Plug(fracture, "output").asMObject().isNull());
  testing::internal::CaptureStderr();
  EXPECT_EQ(uninitializePlugin(plugin_), MStatus::kFailure);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "deregisterData: Failure\n");
  // SamplerNode was removed before the failure and is not put back, so two of the three types are
  // left.
  EXPECT_EQ(TypesRegisteredBy(plugin_), (std::set<std::string>{"KlastorData", "KlastorNode"}));
}

}  // namespace
