// The pieces of safe writing that need no tool run: files published together
// or not at all, and the fragment-file names a --split folder may lose.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "app/AtomicFile.h"
#include "app/ExitCodes.h"
#include "app/OutputChecks.h"
#include "app/Writers.h"

namespace {

using app_test::ReadBytes;
using app_test::TempDir;
using app_test::WriteText;

// Checks that grouped file writes reach their final names only on Publish, and that clearing a
// split folder removes fragment files and nothing else. Each test works in its own TempDir and
// compares the names left there, then the bytes. Names sorts its list because directory iteration
// has no fixed order, so expected lists must be written in sorted order too.
std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PublishTogether, FilesAppearOnlyWhenPublishedAndAFailureLeavesTheOldOnes) {
  TempDir dir;
  WriteText(dir / "a.obj", "old a");
  {
    // While this object lives, the writes below are held back; the inner scope ends its life
    // without a Publish call.
    app::PublishTogether publish;
    app::WriteFileAtomically(dir / "a.obj", "new a");
    app::WriteFileAtomically(dir / "a.mtl", "new mtl");
    EXPECT_EQ(ReadBytes(dir / "a.obj"), "old a") << "renamed before Publish";
    EXPECT_FALSE(std::filesystem::exists(dir / "a.mtl"));
    try {
      // The write that fails comes after two good ones, so the checks after the scope show that
      // those are dropped as well.
      app::WriteFileAtomically(dir / "missing" / "b.json", "never");
      ADD_FAILURE() << "a file in a missing folder was accepted";
    } catch (const app::AppError& error) {
      EXPECT_EQ(error.code(), app::kExitOutput);
    }
    // Leaving the scope without Publish, as the failed run does.
  }
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"a.obj"})) << "a temporary was left";
  EXPECT_EQ(ReadBytes(dir / "a.obj"), "old a");

  // A second group in the same folder shows that the abandoned one does not block later writes to
  // the same names.
  app::PublishTogether publish;
  app::WriteFileAtomically(dir / "a.mtl", "new mtl");
  app::WriteFileAtomically(dir / "a.obj", "new a");
  publish.Publish();
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"a.mtl", "a.obj"}));
  EXPECT_EQ(ReadBytes(dir / "a.obj"), "new a");
  EXPECT_EQ(ReadBytes(dir / "a.mtl"), "new mtl");
}

TEST(OutputFileNames, TheMaterialLibraryIsTheOneWriteFragmentsWrites) {
  TempDir dir;
  // One unsplit OBJ output still makes two files, with the material library first and the mesh
  // after it.
  const auto files = app::EncodeFragments(app_test::MakeTwoHalves(), app::OutputFormat::kObj, dir / "x.obj", false);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].path, app::MaterialLibraryOf(dir / "x.obj"));
  EXPECT_EQ(files[1].path, dir / "x.obj");
}

TEST(FragmentFileNames, MatchEveryFileASplitWritesAndNothingElse) {
  TempDir dir;
  for (const app::OutputFormat format :
       {app::OutputFormat::kObj, app::OutputFormat::kGlb, app::OutputFormat::kPly, app::OutputFormat::kStl}) {
    // Names come from the encoder itself, so a change to how split files are named fails here
    // unless IsFragmentFileName follows it.
    for (const app::EncodedFile& file : app::EncodeFragments(app_test::MakeTwoHalves(), format, dir / "pieces", true)) {
      EXPECT_TRUE(app::IsFragmentFileName(file.path.filename().string())) << file.path;
    }
  }
  struct Case {
    const char* name;
    bool fragment;
  };
  // An accepted name is fragment_, digits, an optional _hull and a known extension, or exactly
  // fragments.mtl. Case matters, and text before or after the pattern rejects the name.
  const Case cases[] = {
      {"fragment_0.obj", true},   {"fragment_12345.stl", true}, {"fragment_7.glb", true},  {"fragment_7.ply", true},
      {"fragments.mtl", true},    {"fragment_.obj", false},     {"fragment_x.obj", false}, {"fragment_1.fbx", false},
      {"fragment_1.obj~", false}, {"my_fragment_1.obj", false}, {"fragment_1", false},     {"Fragment_1.obj", false},
      {"notes.txt", false},       {".fragment_1.obj.a1B2c3", false}, {"fragment_3_hull.glb", true},
      {"fragment_3_hull", false}, {"fragment__hull.obj", false},  {"fragment_3_hulls.obj", false},
  };
  for (const Case& c : cases) EXPECT_EQ(app::IsFragmentFileName(c.name), c.fragment) << c.name;
}

TEST(FragmentFileNames, RemovingAnEarlierRunKeepsEverythingElse) {
  TempDir dir;
  std::filesystem::create_directory(dir / "pieces");
  for (const char* name : {"fragment_0.obj", "fragment_3.stl", "fragments.mtl", "notes.txt", "fragment_x.obj"}) {
    WriteText(dir / "pieces" / name, name);
  }
  std::filesystem::create_directory(dir / "pieces" / "fragment_9.obj");  // a folder, not a file
  WriteText(dir / "target.ply", "kept");
  // The target is relative to the link's own folder, so it leads from pieces up to target.ply. The
  // link's name matches and it must go, while the file it points to stays.
  std::filesystem::create_symlink("../target.ply", dir / "pieces" / "fragment_4.ply");
  app::RemoveEarlierFragmentFiles(dir / "pieces");
  // Files of other formats go too: fragment_3.stl is removed along with fragment_0.obj. The folder
  // fragment_9.obj stays despite its matching name.
  EXPECT_EQ(Names(dir / "pieces"), (std::vector<std::string>{"fragment_9.obj", "fragment_x.obj", "notes.txt"}));
  EXPECT_EQ(ReadBytes(dir / "target.ply"), "kept") << "a link's target was removed";
}

}  // namespace
