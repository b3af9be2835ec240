// The tool's own output read back and fractured again: a file of touching
// closed fragments reads back as a solid of as many closed shells.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "RunTool.h"
#include "app/DemoMesh.h"
#include "app/MeshImport.h"

namespace {

using app_test::TempDir;

// STL cannot keep touching fragments apart (see Writers.h): it reads back as
// one surface with the shared cap faces in it, not as a solid of shells.
const char* const kFormatsWithObjects[] = {"glb", "obj", "ply"};

struct Fractured {
  size_t fragments = 0;
  double volume = 0.0;
};

// The demo rock fractured into dir/name by the tool.
Fractured FractureRock(const TempDir& dir, const std::string& name) {
  app_test::WriteText(dir / "rock.obj", app_test::ObjText(app::MakeRockMesh()));
  const app_test::RunResult run =
      app_test::RunKlastor(dir, {"fracture", "rock.obj", "-n", "40", "-o", name, "--report", "first.json", "-q"});
  EXPECT_EQ(run.code, 0) << name << ": " << run.err;
  const nlohmann::json report = nlohmann::json::parse(app_test::ReadBytes(dir / "first.json"));
  return {report["fragments"].size(), report["totals"]["fragmentVolume"].get<double>()};
}

TEST(Refracture, TheToolsOwnFragmentFilesReadBackAsClosedShells) {
  for (const char* format : kFormatsWithObjects) {
    TempDir dir;
    const std::string pieces = std::string("pieces.") + format;
    const Fractured first = FractureRock(dir, pieces);
    ASSERT_GT(first.fragments, 1u) << format;
    const app::ImportResult imported = app::ImportMesh(dir / pieces);
    std::vector<int> shellOf;
    EXPECT_EQ(static_cast<size_t>(app::FindShells(imported.mesh, shellOf)), first.fragments) << format;
    EXPECT_TRUE(app::IsClosed(imported.mesh)) << format << ": " << app::CountBadEdges(imported.mesh) << " bad edges";
    EXPECT_TRUE(imported.warnings.empty()) << format << ": " << imported.warnings.front();
    // Float formats move points by a float step at most.
    EXPECT_NEAR(app::SignedVolume(imported.mesh), first.volume, 1e-6 * first.volume) << format;
  }
}

// Disabled until the fracture copes with shells that touch along faces whose
// points do not match (each fragment's cap is triangulated on its own, so a
// shared face has T-junctions): every cell comes out open today (80 of 80, a
// fifth of the volume lost, on each format; -n 1 too), while two boxes that
// share a face with matching corners fracture closed.
TEST(Refracture, TheToolsOwnFragmentFilesFractureAgainIntoClosedFragments) {
  for (const char* format : kFormatsWithObjects) {
    TempDir dir;
    const std::string pieces = std::string("pieces.") + format, again = std::string("again.") + format;
    const Fractured first = FractureRock(dir, pieces);
    const app_test::RunResult second =
        app_test::RunKlastor(dir, {"fracture", pieces, "-n", "80", "-o", again, "--report", "again.json", "-q"});
    ASSERT_EQ(second.code, 0) << format << ": " << second.err;
    const nlohmann::json report = nlohmann::json::parse(app_test::ReadBytes(dir / "again.json"));
    EXPECT_TRUE(report["input"]["closed"].get<bool>()) << format;
    EXPECT_GE(report["fragments"].size(), first.fragments) << format;
    int open = 0;
    for (const auto& fragment : report["fragments"]) open += fragment["closed"].get<bool>() ? 0 : 1;
    EXPECT_EQ(open, 0) << format;
    EXPECT_NEAR(report["totals"]["fragmentVolume"].get<double>(), first.volume, 1e-4 * first.volume) << format;
  }
}

}  // namespace
