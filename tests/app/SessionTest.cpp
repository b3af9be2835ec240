// The host session on the built plug-in module: fragments read back in
// emission order and taken out of the scene, the fracture node's stage
// times taken from its info line, and where the module is looked for.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Fixtures.h"
#include "app/HostSession.h"
#include "headless/Scene.h"

namespace {

TEST(HostSession, FragmentsLeaveTheSceneAsTheyAreReadAndStageTimesArrive) {
  app::HostSession session(KLASTOR_MODULE_PATH);
  const app::TriangleMesh box = app_test::MakeBox({-1, -1, -1}, {1, 1, 1});
  // Seeds near the octant centres, off the symmetry planes.
  const std::vector<Vec3d> seeds = {{-.48, -.52, -.46}, {.46, -.46, -.56}, {-.54, .52, -.5}, {.54, .44, -.48},
                                    {-.52, -.48, .56},  {.48, -.54, .5},   {-.46, .48, .46}, {.52, .54, .48}};
  for (const int threads : {1, 3}) {
    session.SetThreads(threads);
    const app::FractureOutcome outcome = session.FractureSeeded(box, seeds, 0.0, {});
    ASSERT_EQ(outcome.fragments.size(), seeds.size()) << threads << " threads";
    for (size_t k = 0; k < outcome.fragments.size(); ++k) {
      EXPECT_EQ(outcome.fragments[k].seedIndex, static_cast<int>(k)) << "emission order is seed order";
      EXPECT_EQ(outcome.fragments[k].capFlags.size(), outcome.fragments[k].mesh.triangles.size());
    }
    // Only the input is left.
    const auto shapes = headless::Scene::Instance().MeshShapes();
    ASSERT_EQ(shapes.size(), 1u) << threads << " threads";
    EXPECT_EQ(shapes[0]->parent->name.rfind("klastorInput", 0), 0u);
    std::vector<std::string> names;
    for (const auto& [name, seconds] : outcome.stageSeconds) {
      names.push_back(name);
      EXPECT_GE(seconds, 0.0) << name;
      EXPECT_LE(seconds, outcome.fractureSeconds * threads) << name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"tetrahedralize", "cellPlanes", "readMesh", "pieces", "split", "cap",
                                                "discard", "weld", "seal", "emit"}));
    EXPECT_TRUE(session.TakeMessages().empty()) << "the info line is not a warning";
  }
}

// This test binary is no installed tool and has no build tree beside it, so
// only the variable can name a module that exists.
TEST(DefaultModulePath, TheVariableWinsWhenSetAndNotEmpty) {
  const char* saved = std::getenv(app::kModuleVariable);
  const std::string previous = saved ? saved : "";
  setenv(app::kModuleVariable, KLASTOR_MODULE_PATH, 1);
  EXPECT_EQ(app::DefaultModulePath(), std::filesystem::path(KLASTOR_MODULE_PATH));
  setenv(app::kModuleVariable, "", 1);
  EXPECT_NE(app::DefaultModulePath(), std::filesystem::path()) << "an empty variable is no path";
  EXPECT_EQ(app::DefaultModulePath().filename(), "Klastor.so");
  if (saved) {
    setenv(app::kModuleVariable, previous.c_str(), 1);
  } else {
    unsetenv(app::kModuleVariable);
  }
}

}  // namespace
