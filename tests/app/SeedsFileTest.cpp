// Seeds file parsing (line numbers in errors) and writing.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "app/ExitCodes.h"
#include "app/SeedsFile.h"

namespace {

// Feeds seed texts to the parser and checks the points or the error that comes back, then sends
// points through a file and reads them again. Bad input of each kind tried here must raise
// AppError with kExitBadSeeds, and the message must say where the trouble is. Parsing is tested on
// strings, with s.txt serving only as the name shown in messages.
TEST(SeedsFile, ReadsPointsSkippingBlanksAndComments) {
  const std::string text =
      "# seeds\n"
      "\n"
      "1 2 3\n"
      "  -0.5\t+4e-3   6   # trailing comment\n"
      "\r\n"
      "7 8 9\r\n";
  const std::vector<Vec3d> seeds = app::ParseSeeds(text, "s.txt");
  ASSERT_EQ(seeds.size(), 3u);
  EXPECT_EQ(seeds[0], (Vec3d{1, 2, 3}));
  EXPECT_EQ(seeds[1], (Vec3d{-0.5, 4e-3, 6}));
  EXPECT_EQ(seeds[2], (Vec3d{7, 8, 9}));
}

TEST(SeedsFile, BadLinesNameFileAndLine) {
  struct Case {
    const char* name;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"two numbers", "1 2 3\n\n4 5\n", "s.txt:3: expected three numbers 'x y z', found 2"},
      {"four numbers", "1 2 3 4\n", "s.txt:1: expected three numbers 'x y z', found more"},
      {"a word", "# c\n1 two 3\n", "s.txt:2: 'two' is not a number"},
      {"number glued to text", "1 2 3x\n", "s.txt:1: '3x' is not a number"},
      {"comma separated", "1,2,3\n", "s.txt:1: '1,2,3' is not a number"},
      {"nan", "1 nan 3\n", "s.txt:1: coordinate 'nan' is not finite"},
      {"infinite", "1 2 1e999\n", "s.txt:1: "},
      {"sign twice", "+-1 2 3\n", "s.txt:1: '+-1' is not a number"},
      {"no points", "# only a comment\n\n", "s.txt: no seed points"},
      {"empty", "", "s.txt: no seed points"},
  };
  for (const Case& c : cases) {
    try {
      app::ParseSeeds(c.text, "s.txt");
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const app::AppError& error) {
      EXPECT_EQ(error.code(), app::kExitBadSeeds) << c.name;
      // rfind from position 0 makes this a prefix test, so the infinite case fixes only the file
      // and line, not the wording after them.
      EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << c.name << ": " << error.what();
    }
  }
}

TEST(SeedsFile, WrittenSeedsReadBackExactly) {
  // 1.0 / 3.0 has no finite decimal form, so the points match only if enough digits are written to
  // restore the same double.
  const std::vector<Vec3d> seeds = {{0.1, -2.5e-7, 12345.678901234567}, {1.0 / 3.0, -0.0, 1e300}};
  app_test::TempDir dir;
  app_test::WriteText(dir / "seeds.txt", app::FormatSeeds(seeds, "test seeds"));
  EXPECT_EQ(app::ReadSeedsFile(dir / "seeds.txt"), seeds);
}

TEST(SeedsFile, MissingFileIsABadSeedsFile) {
  app_test::TempDir dir;
  try {
    app::ReadSeedsFile(dir / "none.txt");
    ADD_FAILURE() << "accepted";
  } catch (const app::AppError& error) {
    EXPECT_EQ(error.code(), app::kExitBadSeeds);
    EXPECT_NE(std::string(error.what()).find("none.txt"), std::string::npos);
  }
}

}  // namespace
