// Module loading: the platform loader opens plug-in modules by the given path,
// the API version is checked before any entry point runs, and unloading follows
// the plug-in's deregistration.
#include <gtest/gtest.h>

#include <filesystem>

#include "headless/Graph.h"
#include "headless/Messages.h"
#include "headless/Modules.h"
#include "headless/Scene.h"
#include "maya/MDGModifier.h"
#include "maya/MFnDependencyNode.h"

namespace {

// The lookup goes through the process-wide registry, so the answer covers a registration by any
// loaded module and changes as modules come and go.
bool FixtureRegistered() { return headless::Registry::Instance().FindNodeType("FixtureNode") != nullptr; }

class HostModules : public ::testing::Test {
 protected:
  // Starting from an empty message list lets a test count exactly the messages its own calls
  // produce.
  void SetUp() override {
    headless::SetMessageEcho(false);
    headless::ClearMessages();
  }
  // GoogleTest runs this even after a failed ASSERT has left the test body, so nodes don't leak
  // into the next test.
  void TearDown() override {
    headless::Scene::Instance().Clear();
    headless::SetMessageEcho(true);
  }
};

TEST_F(HostModules, LoadsRegistersAndUnloads) {
  const std::string path = FIXTURE_MODULE_GOOD;
  ASSERT_TRUE(headless::LoadPlugin(path));
  EXPECT_TRUE(headless::IsPluginLoaded(path));
  EXPECT_TRUE(FixtureRegistered());
  EXPECT_EQ(headless::LoadPlugin(path), MStatus::kInvalidParameter) << "already loaded";

  MObject node = MDGModifier().createNode("FixtureNode");
  EXPECT_EQ(MFnDependencyNode(node).findPlug("value").asInt(), 7);
  // Unloading is refused while a node of the module's type is alive, and the refusal leaves the
  // module loaded.
  EXPECT_EQ(headless::UnloadPlugin(path), MStatus::kFailure) << "a FixtureNode still exists";
  EXPECT_TRUE(headless::IsPluginLoaded(path));

  // The scene has to be emptied before the unload, because the live node is what blocked it above.
  headless::Scene::Instance().Clear();
  node = MObject();
  ASSERT_TRUE(headless::UnloadPlugin(path));
  EXPECT_FALSE(headless::IsPluginLoaded(path));
  EXPECT_FALSE(FixtureRegistered());
  EXPECT_EQ(headless::UnloadPlugin(path), MStatus::kInvalidParameter);

  // A relative path names a file from the working directory, nothing else.
  const auto cwd = std::filesystem::current_path();
  // The working directory belongs to the whole process. The checks up to its restoration are
  // EXPECTs, which don't return early, so a failed one still reaches the line that puts it back.
  std::filesystem::current_path(std::filesystem::path(path).parent_path());
  const std::string relative = std::filesystem::path(path).filename().string();
  EXPECT_TRUE(headless::LoadPlugin(relative));
  // Loaded by bare file name but queried by the original path: both spellings must lead to the
  // same module.
  EXPECT_TRUE(headless::IsPluginLoaded(path));
  EXPECT_TRUE(headless::UnloadPlugin(relative));
  std::filesystem::current_path(cwd);
}

TEST_F(HostModules, RefusedModulesRunNoEntryPoint) {
  struct Case {
    const char* name;
    std::string path;
    MStatus status;
  };
  const Case cases[] = {
      {"no MApiVersion", FIXTURE_MODULE_NO_VERSION, MStatus::kFailure},
      {"another API version", FIXTURE_MODULE_OTHER_VERSION, MStatus::kFailure},
      {"missing file", std::string(FIXTURE_MODULE_GOOD) + ".missing", MStatus::kFailure},
      {"no path", "", MStatus::kInvalidParameter},
  };
  for (const Case& c : cases) {
    // Cleared per case, so the count of one below means this load alone reported exactly one
    // error.
    headless::ClearMessages();
    EXPECT_EQ(headless::LoadPlugin(c.path), c.status) << c.name;
    EXPECT_FALSE(FixtureRegistered()) << c.name;
    EXPECT_FALSE(headless::IsPluginLoaded(c.path)) << c.name;
    // ASSERT, because the next line indexes the first message and must not run on an empty list.
    ASSERT_EQ(headless::Messages().size(), 1u) << c.name;
    EXPECT_EQ(headless::Messages()[0].kind, headless::MessageKind::kError) << c.name;
  }
}

TEST_F(HostModules, FailedInitializationIsUndoneByTheHostAndTheModuleClosed) {
  EXPECT_EQ(headless::LoadPlugin(FIXTURE_MODULE_INIT_FAILS), MStatus::kFailure);
  EXPECT_FALSE(FixtureRegistered()) << "the registration made before the failure is dropped";
  EXPECT_FALSE(headless::IsPluginLoaded(FIXTURE_MODULE_INIT_FAILS));
  // The same type can come from another module afterwards.
  ASSERT_TRUE(headless::LoadPlugin(FIXTURE_MODULE_GOOD));
  EXPECT_TRUE(headless::UnloadPlugin(FIXTURE_MODULE_GOOD));
}

}  // namespace
