// The installed tool: `cmake --install` into a temporary prefix gives a
// klastor that finds its module from its own path (also after the prefix is
// moved), takes $KLASTOR_MODULE when the module lies elsewhere, and lets
// --module win over both.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "RunTool.h"
#include "app/ExitCodes.h"

namespace {

using app_test::Quote;
using app_test::RunProgram;
using app_test::RunResult;
using app_test::TempDir;

TEST(Install, TheInstalledToolRunsFromItsPrefixWherever) {
  TempDir dir;
  const std::filesystem::path prefix = dir / "prefix";
  const std::string install = Quote(CMAKE_COMMAND) + " --install " + Quote(KLASTOR_BUILD_DIR) + " --prefix " +
                              Quote(prefix.string()) + " > " + Quote((dir / "install.log").string()) + " 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0) << app_test::ReadBytes(dir / "install.log");
  ASSERT_TRUE(std::filesystem::is_regular_file(prefix / "bin" / "klastor"));
  ASSERT_TRUE(std::filesystem::is_regular_file(prefix / "lib" / "klastor" / "Klastor.so"));

  const RunResult installed = RunProgram(dir, (prefix / "bin" / "klastor").string(), {"demo", "-o", "demo", "-q"});
  ASSERT_EQ(installed.code, 0) << installed.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "demo" / "rock.fractured.obj"));

  // A prefix moved whole still finds its module.
  const std::filesystem::path moved = dir / "moved";
  std::filesystem::rename(prefix, moved);
  const std::string tool = (moved / "bin" / "klastor").string();
  const RunResult afterMove = RunProgram(dir, tool, {"demo", "-o", "demo-moved", "-q"});
  ASSERT_EQ(afterMove.code, 0) << afterMove.err;

  // The module taken away: the error names where it belongs and how to name another.
  std::filesystem::create_directory(dir / "elsewhere");
  const std::filesystem::path module = dir / "elsewhere" / "Klastor.so";
  std::filesystem::rename(moved / "lib" / "klastor" / "Klastor.so", module);
  const RunResult missing = RunProgram(dir, tool, {"demo", "-o", "demo-missing", "-q"});
  EXPECT_EQ(missing.code, app::kExitModule);
  EXPECT_NE(missing.err.find((moved / "lib" / "klastor" / "Klastor.so").string() + ": plug-in module not found"),
            std::string::npos)
      << missing.err;
  EXPECT_NE(missing.err.find("--module or $KLASTOR_MODULE"), std::string::npos) << missing.err;

  struct Case {
    const char* name;
    std::string environment;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"the environment names the module", "KLASTOR_MODULE=" + Quote(module.string()), {}},
      {"--module wins over the environment", "KLASTOR_MODULE=" + Quote((dir / "none.so").string()),
       {"--module", module.string()}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"demo", "-o", "demo-found", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = RunProgram(dir, tool, args, c.environment);
    EXPECT_EQ(run.code, 0) << c.name << ": " << run.err;
  }
  const RunResult wrongVariable =
      RunProgram(dir, tool, {"demo", "-o", "demo-wrong", "-q"}, "KLASTOR_MODULE=" + Quote((dir / "none.so").string()));
  EXPECT_EQ(wrongVariable.code, app::kExitModule) << "the environment is taken over the installed path";
}

}  // namespace
