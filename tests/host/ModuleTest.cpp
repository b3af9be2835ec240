// The plug-in as the module Klastor.so: opened by the host's platform loader,
// registering its types, evaluating, and unloading cleanly.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "HostTestSupport.h"
#include "headless/Graph.h"
#include "headless/Messages.h"
#include "headless/Modules.h"
#include "maya/MFnPointArrayData.h"

namespace {

using host_test::Plug;

TEST(PluginModule, LoadsEvaluatesAndUnloads) {
  const std::string path = KLASTOR_MODULE;
  ASSERT_EQ(path.substr(path.size() - 16), "/host/Klastor.so");
  headless::Scene::Instance().Clear();
  for (int round = 0; round < 2; ++round) {  // a second load builds the module's objects afresh
    ASSERT_TRUE(headless::LoadPlugin(path)) << "round " << round;
    auto& registry = headless::Registry::Instance();
    ASSERT_TRUE(registry.FindNodeType("SamplerNode") && registry.FindNodeType("KlastorNode") &&
                registry.FindDataType("KlastorData"));

    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    EXPECT_STREQ(static_cast<const char*>(dlsym(handle, "MApiVersion")), "201104");
    EXPECT_NE(dlsym(handle, "_ZN7Basquor16ReferenceCountedC1Ev"), nullptr) << "exported constructor";
    EXPECT_EQ(dlsym(handle, "_ZN12ScratchArena5ResetEv"), nullptr) << "the algorithms stay inside";
    dlclose(handle);

    {
      const MObject cube = host_test::AddCube("cube");
      const MObject fracture = host_test::CreateNode("KlastorNode");
      ASSERT_TRUE(host_test::Connect(Plug(cube, "worldMesh"), Plug(fracture, "inputMesh")));
      MPointArray seeds;
      seeds.append(0, 0, 0.5);
      seeds.append(0, 0, -0.5);
      Plug(fracture, "samplesPoints").setMObject(MFnPointArrayData().create(seeds));
      MStatus status;
      EXPECT_FALSE(Plug(fracture, "output").asMObject(&status).isNull());
      EXPECT_TRUE(status);
      EXPECT_GE(host_test::Fragments().size(), 2u);
    }
    // The module's code goes with it: no node of its types may remain.
    headless::Scene::Instance().Clear();
    ASSERT_TRUE(headless::UnloadPlugin(path));
    EXPECT_FALSE(headless::IsPluginLoaded(path));
    EXPECT_FALSE(registry.FindNodeType("SamplerNode") || registry.FindNodeType("KlastorNode") ||
                 registry.FindDataType("KlastorData"));
  }
}

}  // namespace
