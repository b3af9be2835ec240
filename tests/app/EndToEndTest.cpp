// End-to-end runs of the built klastor binary on tiny generated meshes: every
// command, every input format, the report's invariants, split output, the
// preview, scale independence, determinism, and every refusal with its code.
#include <gtest/gtest.h>

#include <algorithm>
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stb_image.h>

#include "Fixtures.h"
#include "RunTool.h"
#include "app/ExitCodes.h"

namespace {

using app_test::BoxObj;
using app_test::OctantSeeds;
using app_test::ReadBytes;
using app_test::ReadJson;
using app_test::RunKlastor;
using app_test::RunResult;
using app_test::TempDir;
using app_test::WriteText;

// Searching backwards from position 0 can match only at the line's start, so this is a starts-with
// test: a prefix that turns up later in a line is not counted.
int CountLines(const std::string& text, const std::string& prefix) {
  int count = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) count += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return count;
}

// Every fragment closed, and their volumes add up to the input's (up to what
// the 0.02 weld moves, a few millionths here).
void ExpectExactCover(const nlohmann::json& report, const std::string& label) {
  // An ASSERT in a helper leaves only the helper, and the calling test runs on. Without this check
  // an empty fragment list would pass the loop below unnoticed.
  ASSERT_GT(report["fragments"].size(), 0u) << label;
  for (const auto& fragment : report["fragments"]) {
    EXPECT_TRUE(fragment["closed"].get<bool>()) << label << ": fragment " << fragment["index"];
    EXPECT_GT(fragment["volume"].get<double>(), 0.0) << label << ": fragment " << fragment["index"];
  }
  const double input = report["totals"]["inputVolume"];
  const double sum = report["totals"]["fragmentVolume"];
  // The tolerance is relative, so one helper serves every size: 8e-4 for the box of volume 8,
  // about 5e-11 for the 0.01 unit box of volume 4.8e-7.
  EXPECT_NEAR(sum, input, 1e-4 * std::fabs(input)) << label;
}

// Each test gets a new fixture object and with it its own directory, so files left by one test
// cannot satisfy another. Tests hand the tool bare file names and read the results back under dir.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // Side 2 and corners at plus and minus 1 give the volume of 8 that the first test expects; the
    // seeds are made for the same two corners.
    WriteText(dir / "box.obj", BoxObj({-1, -1, -1}, {1, 1, 1}));
    WriteText(dir / "seeds.txt", OctantSeeds({-1, -1, -1}, {1, 1, 1}));
  }
  TempDir dir;
};

// Checks the same result from four sides: the report, the OBJ text, the material file beside it
// and the summary line. With no -o given, the output is named after the input, box.fractured.obj.
TEST_F(EndToEnd, GivenSeedsCoverTheBoxExactly) {
  const RunResult run = RunKlastor(dir, {"fracture", "box.obj", "--seeds", "seeds.txt", "--report", "r.json"});
  ASSERT_EQ(run.code, 0) << run.err;
  const nlohmann::json report = ReadJson(dir / "r.json");
  EXPECT_EQ(report["input"]["name"], "box.obj");
  EXPECT_EQ(report["seeds"]["count"], 8);
  EXPECT_EQ(report["fragments"].size(), 8u);
  // Each fragment names the seed it came from, an index into the 8 given ones, so 7 is the highest
  // allowed.
  for (const auto& fragment : report["fragments"]) EXPECT_LT(fragment["seed"].get<int>(), 8);
  ExpectExactCover(report, "box");
  // Far tighter than the cover check, because corners at plus and minus 1 are exact in floating
  // point and 2 x 2 x 2 leaves next to nothing to round.
  EXPECT_NEAR(report["totals"]["inputVolume"].get<double>(), 8.0, 1e-12);
  const std::string obj = ReadBytes(dir / "box.fractured.obj");
  EXPECT_EQ(CountLines(obj, "o fragment_"), 8);
  // The cuts between the cells are the faces with the interior material; a box written whole,
  // without cuts, would have none.
  EXPECT_GT(CountLines(obj, "usemtl interior"), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "box.fractured.mtl"));
  EXPECT_NE(run.out.find("8 fragments from 8 seeds"), std::string::npos) << run.out;

  // One seed far outside: the whole box is one cell.
  WriteText(dir / "one.txt", "50 0 0\n");
  const RunResult one = RunKlastor(dir, {"fracture", "box.obj", "--seeds", "one.txt", "--no-normalize", "-o", "one.obj"});
  ASSERT_EQ(one.code, 0) << one.err;
  EXPECT_NE(one.out.find("1 fragment from 1 seed: one.obj"), std::string::npos) << one.out;
}

// Makes the same box in six further formats and fractures each with the same seeds, so that
// differences between the readers show up as a wrong vertex or fragment count.
TEST_F(EndToEnd, EveryInputFormat) {
  Assimp::Importer importer;
  // The importer owns the scene, so it has to outlive the exports below. Flags of 0 ask Assimp for
  // no post-processing.
  const aiScene* scene = importer.ReadFile((dir / "box.obj").string(), 0);
  ASSERT_NE(scene, nullptr);
  Assimp::Exporter exporter;
  // Pairs of Assimp's export format id and the file name to write; the tool is given the name
  // alone.
  const std::pair<const char*, const char*> exports[] = {
      {"plyb", "box.ply"}, {"stlb", "box.stl"}, {"glb2", "box.glb"}, {"gltf2", "box.gltf"}, {"fbxa", "box.fbx"}};
  for (const auto& [id, name] : exports) ASSERT_EQ(exporter.Export(scene, id, (dir / name).string()), aiReturn_SUCCESS);
  // Written by hand, and with six four-sided faces instead of triangles, so the tool must split
  // them. In a vertex's index bit 0 selects x, bit 1 y and bit 2 z: vertex 5 is (1, -1, 1).
  WriteText(dir / "box.off", "OFF\n8 6 0\n-1 -1 -1\n1 -1 -1\n-1 1 -1\n1 1 -1\n-1 -1 1\n1 -1 1\n-1 1 1\n1 1 1\n"
                             "4 0 2 3 1\n4 4 5 7 6\n4 0 1 5 4\n4 2 6 7 3\n4 0 4 6 2\n4 1 3 7 5\n");
  for (const char* name : {"box.ply", "box.stl", "box.glb", "box.gltf", "box.fbx", "box.off"}) {
    const RunResult run = RunKlastor(dir, {"fracture", name, "--seeds", "seeds.txt", "-o", "out.glb", "--report", "r.json", "-q"});
    ASSERT_EQ(run.code, 0) << name << ": " << run.err;
    // With -q a successful run prints nothing to standard output; the report file is still written
    // and is read next.
    EXPECT_TRUE(run.out.empty()) << name << ": quiet printed " << run.out;
    const nlohmann::json report = ReadJson(dir / "r.json");
    // STL stores three separate corners for each triangle and has no shared indices, so a count of
    // 8 also shows that equal positions were joined on reading.
    EXPECT_EQ(report["input"]["vertices"], 8) << name;
    // FBX may carry a unit scale; the seeds are in the file's units, so only
    // formats without one must give all eight cells.
    if (std::string(name) != "box.fbx") {
      EXPECT_EQ(report["fragments"].size(), 8u) << name;
    }
    // Only guards against an empty or header-only file, as a GLB's header alone takes 12 bytes;
    // the contents are not examined here.
    EXPECT_GT(ReadBytes(dir / "out.glb").size(), 100u) << name;
  }
}

// Takes seeds from the sampler in both ways the tool offers: written to a file by the sample
// command, and used directly by fracture when -n stands in place of --seeds.
TEST_F(EndToEnd, SampledSeedsAndTheSampleCommand) {
  const RunResult sample = RunKlastor(dir, {"sample", "box.obj", "-n", "20", "-o", "sampled.txt"});
  ASSERT_EQ(sample.code, 0) << sample.err;
  const std::string seeds = ReadBytes(dir / "sampled.txt");
  int points = 0;
  std::istringstream in(seeds);
  for (std::string line; std::getline(in, line);) {
    // Blank lines and # comments are allowed in the seeds file and do not count as points.
    if (line.empty() || line[0] == '#') continue;
    double x, y, z;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf", &x, &y, &z), 3) << line;
    // The comparison is strict: a seed lying on a face of the box fails as well as one outside it.
    EXPECT_TRUE(std::fabs(x) < 1 && std::fabs(y) < 1 && std::fabs(z) < 1) << line;
    ++points;
  }
  // A lower bound, not equality, since COUNT is the least number of seeds the sampler places; the
  // report's count below is treated the same way.
  EXPECT_GE(points, 20);

  const RunResult fracture = RunKlastor(dir, {"fracture", "box.obj", "-n", "20", "--report", "r.json"});
  ASSERT_EQ(fracture.code, 0) << fracture.err;
  const nlohmann::json report = ReadJson(dir / "r.json");
  EXPECT_EQ(report["seeds"]["source"], "sampler");
  EXPECT_GE(report["seeds"]["count"].get<int>(), 20);
  ExpectExactCover(report, "sampled box");
}

// With --split, -o names a directory instead of a file, so the format comes from --format and not
// from an extension.
TEST_F(EndToEnd, SplitWritesOneFilePerFragment) {
  const RunResult run = RunKlastor(dir, {"fracture", "box.obj", "--seeds", "seeds.txt", "--split", "-o", "pieces",
                                  "--format", "stl", "--report", "r.json"});
  ASSERT_EQ(run.code, 0) << run.err;
  const nlohmann::json report = ReadJson(dir / "r.json");
  for (size_t k = 0; k < report["fragments"].size(); ++k) {
    // Files are numbered from 0 in step with the report's list, without gaps.
    EXPECT_TRUE(std::filesystem::exists(dir / "pieces" / ("fragment_" + std::to_string(k) + ".stl"))) << k;
  }
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "pieces")) files += entry.is_regular_file() ? 1 : 0;
  // Together with the names checked above, an equal count means the directory holds those files
  // and no other: a stray material or temporary file would make it one too many.
  EXPECT_EQ(files, static_cast<int>(report["fragments"].size()));
}

TEST_F(EndToEnd, PreviewIsAPngOfTheRequestedSize) {
  const RunResult run = RunKlastor(dir, {"fracture", "box.obj", "--seeds", "seeds.txt", "--preview", "p.png",
                                  "--preview-size", "320x200"});
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string png = ReadBytes(dir / "p.png");
  int width = 0, height = 0, channels = 0;
  // Decoding the whole image proves more than its header would, as damaged pixel data gives null.
  // The last argument asks for three channels, while channels receives the number the file itself
  // has.
  unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()),
                                                static_cast<int>(png.size()), &width, &height, &channels, 3);
  ASSERT_NE(pixels, nullptr);
  // Freed before the size checks, which need only the two integers.
  stbi_image_free(pixels);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 200);
}

// The seeds come from -n and not from a file, so the bytes can agree only if the sampler repeats
// itself as exactly as the fracture does.
TEST_F(EndToEnd, SameInputGivesIdenticalFilesForEveryThreadCount) {
  // Two runs in two directories, so that even the names inside the files agree.
  TempDir other;
  // Only the mesh is copied to the second directory; no run here reads a seeds file.
  WriteText(other / "box.obj", BoxObj({-1, -1, -1}, {1, 1, 1}));
  for (const char* threads : {"1", "3", "0"}) {
    for (const char* name : {"out.obj", "out.glb"}) {
      // The run in dir is the single-threaded reference, and only the run in other changes its
      // thread count. The first round, 1 against 1, checks plain repeatability before threads come
      // into it.
      ASSERT_EQ(RunKlastor(dir, {"fracture", "box.obj", "-n", "40", "-o", name, "--threads", "1", "-q"}).code, 0)
          << name;
      ASSERT_EQ(RunKlastor(other, {"fracture", "box.obj", "-n", "40", "-o", name, "--threads", threads, "-q"}).code, 0)
          << name;
      EXPECT_EQ(ReadBytes(dir / name), ReadBytes(other / name)) << name << ", " << threads << " threads";
    }
  }
}

// Runs the same fracture with one and three threads. The timings are checked against each other
// within a run and then removed, since they differ from run to run; what remains of the two
// reports must be equal.
TEST_F(EndToEnd, ReportTimesTheFractureStagesAndIsOtherwiseTheSameForEveryThreadCount) {
  // In name order, as the parsed report lists them.
  const std::vector<std::string> stages = {"cap",  "cellPlanes", "discard", "emit",           "pieces",
                                           "readMesh", "seal", "split",   "tetrahedralize", "weld"};
  // Stages the node runs on the calling thread, not summed over workers.
  const std::vector<std::string> callingThread = {"tetrahedralize", "cellPlanes", "readMesh", "pieces", "emit"};
  nlohmann::json first;
  for (const int threads : {1, 3}) {
    const std::string label = std::to_string(threads) + " threads";
    ASSERT_EQ(RunKlastor(dir, {"fracture", "box.obj", "-n", "40", "--threads", std::to_string(threads), "--report",
                               "r.json", "-q"})
                  .code,
              0)
        << label;
    // Not const, because the timings are erased from it further down.
    nlohmann::json report = ReadJson(dir / "r.json");
    const nlohmann::json& timings = report["timings"];
    ASSERT_TRUE(timings.contains("fractureStages")) << label;
    const nlohmann::json& times = timings["fractureStages"];
    std::vector<std::string> names;
    double sum = 0.0, onCallingThread = 0.0;
    for (const auto& [name, seconds] : times.items()) {
      names.push_back(name);
      ASSERT_TRUE(seconds.is_number()) << label << ": " << name;
      EXPECT_GE(seconds.get<double>(), 0.0) << label << ": " << name;
      sum += seconds.get<double>();
      if (std::find(callingThread.begin(), callingThread.end(), name) != callingThread.end()) {
        onCallingThread += seconds.get<double>();
      }
    }
    // The JSON object keeps its keys sorted and the comparison is by position, so a new stage has
    // to be entered in the list above at its place in name order.
    EXPECT_EQ(names, stages) << label;
    // Every stage is part of the node's evaluation, which the tool times around it.
    const double fracture = timings["fracture"].get<double>();
    EXPECT_GT(sum, 0.0) << label;
    // These stages follow one another on a single thread, so their sum cannot exceed the time that
    // passed around them.
    EXPECT_LE(onCallingThread, fracture) << label;
    // The other stages add up the time of all workers, which may exceed the time that passed: with
    // 3 threads, a fracture of 1 second can hold up to 3 seconds of work.
    EXPECT_LE(sum, fracture * threads) << label;
    // The references timings and times point into the part erased here and must not be used after
    // this line.
    report.erase("timings");
    if (threads == 1) {
      first = report;
    } else {
      EXPECT_EQ(report, first) << "the report, timings aside, depends on the thread count";
    }
  }
}

// The same box shape at three sizes spanning six orders of magnitude, the last one far from the
// origin. Each must give eight closed cells, so no absolute length may decide the outcome.
TEST_F(EndToEnd, TinyAndHugeMeshesFractureLikeATenUnitOne) {
  struct Case {
    const char* name;
    double size;
    Vec3d offset;
  };
  const Case cases[] = {
      {"0.01 units", 0.01, {0.002, -0.004, 0.001}},
      {"10 units", 10, {0, 0, 0}},
      {"10000 units far out", 10000, {2.5e5, -1e5, 4e4}},
  };
  for (const Case& c : cases) {
    // Three different side lengths keep the axes distinguishable: the middle case is 10 x 8 x 6.
    const Vec3d lo = c.offset, hi = c.offset + Vec3d{c.size, c.size * 0.8, c.size * 0.6};
    // Both files and the report are overwritten in every round, so the checks have to follow their
    // own run directly.
    WriteText(dir / "scaled.obj", BoxObj(lo, hi));
    WriteText(dir / "scaled.txt", OctantSeeds(lo, hi));
    const RunResult run = RunKlastor(dir, {"fracture", "scaled.obj", "--seeds", "scaled.txt", "--report", "r.json", "-q"});
    ASSERT_EQ(run.code, 0) << c.name << ": " << run.err;
    const nlohmann::json report = ReadJson(dir / "r.json");
    EXPECT_EQ(report["fragments"].size(), 8u) << c.name;
    ExpectExactCover(report, c.name);
    for (const auto& fragment : report["fragments"]) {
      const auto centroid = fragment["centroid"].get<std::vector<double>>();
      // Shows that results come back in the input's coordinates: in the last case x must lie
      // between 250000 and 260000, which a position left in a frame near the origin would miss.
      EXPECT_TRUE(centroid[0] > lo.x && centroid[0] < hi.x) << c.name;
    }
  }
}

// The flag is still accepted, so old command lines keep working, but it may do no more than print
// a warning.
TEST_F(EndToEnd, RetiredNoNormalizeWarnsAndChangesNothing) {
  WriteText(dir / "off-centre.txt", "0.3 0.2 0.1\n-0.5 0.4 -0.2\n0.1 -0.6 0.5\n");
  const std::vector<std::string> args = {"fracture", "box.obj", "--seeds", "off-centre.txt", "--report", "r.json"};
  ASSERT_EQ(RunKlastor(dir, args).code, 0);
  // Both runs write to the same default name, so the first result has to be read before the second
  // run replaces it.
  const std::string plain = ReadBytes(dir / "box.fractured.obj");
  std::vector<std::string> retired = args;
  retired.push_back("--no-normalize");
  const RunResult run = RunKlastor(dir, retired);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.err.find("warning: --no-normalize has no effect"), std::string::npos) << run.err;
  EXPECT_EQ(ReadBytes(dir / "box.fractured.obj"), plain) << "the nodes pick their working frame whatever the flag";
  // The report names the scale the node worked at: three cells in a box of side
  // 2 are brought to about 32 units, a power of two.
  const double scale = ReadJson(dir / "r.json")["options"]["workingScale"].get<double>();
  // The first factor is the diagonal of the seeds' bounding box, with sides 0.8, 1.0 and 0.7:
  // about 1.459. Divided by the cube root of the 3 seeds it gives a cell size of about 1.012,
  // times the scale.
  const double cell = std::sqrt(0.8 * 0.8 + 1.0 * 1.0 + 0.7 * 0.7) / std::cbrt(3.0) * scale;
  // The bounds are about 22.6 and 45.3, a factor of two apart, so a single power of two fits
  // between them: a scale of 32 gives 32.4, while 16 gives 16.2 and 64 gives 64.8.
  EXPECT_GE(cell, 32 / std::sqrt(2.0));
  EXPECT_LE(cell, 32 * std::sqrt(2.0));
}

TEST_F(EndToEnd, TheReadersMessagesShowOnlyWithVerboseAndNeverAsWarnings) {
  // The material file it names is never written, which gives the reader something to report. The
  // four faces close the tetrahedron, so that seeds can be sampled in it.
  WriteText(dir / "tet.obj", "mtllib absent.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nusemtl stone\n"
                             "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n");
  for (const std::string command : {"fracture", "sample"}) {
    // The output's extension has to suit the command: fracture writes a mesh, sample a text file
    // of seeds.
    const std::string ext = command == "fracture" ? ".obj" : ".txt";
    const RunResult plain = RunKlastor(dir, {command, "tet.obj", "-n", "4", "-o", "plain" + ext});
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_EQ(plain.err.find("absent.mtl"), std::string::npos) << plain.err;
    const RunResult verbose =
        RunKlastor(dir, {command, "tet.obj", "-n", "4", "-v", "-o", "verbose" + ext});
    ASSERT_EQ(verbose.code, 0) << verbose.err;
    EXPECT_NE(verbose.err.find("klastor: reader: "), std::string::npos) << verbose.err;
    EXPECT_NE(verbose.err.find("absent.mtl"), std::string::npos) << verbose.err;
    // The reader's message must appear under its own prefix, without the word warning anywhere, as
    // the run has succeeded.
    EXPECT_EQ(verbose.err.find("warning"), std::string::npos) << verbose.err;
  }
}

// Sampling seeds needs a closed mesh, so both commands that sample refuse this one with the same
// code. With seeds given, fracture goes ahead and merely reports the input as not closed.
TEST_F(EndToEnd, OpenMeshNeedsSeedsButFracturesWithThem) {
  std::string open = BoxObj({-1, -1, -1}, {1, 1, 1});
  open.erase(open.rfind("f "));  // drop the +x face
  WriteText(dir / "open.obj", open);
  const RunResult sampled = RunKlastor(dir, {"fracture", "open.obj"});
  EXPECT_EQ(sampled.code, app::kExitOpenMesh);
  EXPECT_NE(sampled.err.find("open.obj: the mesh is not closed"), std::string::npos) << sampled.err;
  EXPECT_EQ(RunKlastor(dir, {"sample", "open.obj"}).code, app::kExitOpenMesh);

  const RunResult seeded = RunKlastor(dir, {"fracture", "open.obj", "--seeds", "seeds.txt", "--report", "r.json"});
  ASSERT_EQ(seeded.code, 0) << seeded.err;
  EXPECT_EQ(ReadJson(dir / "r.json")["input"]["closed"], false);
  // Asks only for some fragments and not for an exact cover, since an open surface encloses no
  // definite volume to compare with.
  EXPECT_GT(ReadJson(dir / "r.json")["fragments"].size(), 0u);
}

// The demo needs no input file: -o names the directory that receives all its files, and each of
// the three main ones must also be named in the printed output.
TEST_F(EndToEnd, DemoWritesMeshReportAndPreview) {
  const RunResult run = RunKlastor(dir, {"demo", "-o", "demo"});
  ASSERT_EQ(run.code, 0) << run.err;
  for (const char* file : {"rock.fractured.obj", "rock.report.json", "rock.preview.png"}) {
    EXPECT_TRUE(std::filesystem::exists(dir / "demo" / file)) << file;
    EXPECT_NE(run.out.find(file), std::string::npos) << run.out;
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "demo" / "rock.fractured.mtl"));
  const nlohmann::json report = ReadJson(dir / "demo" / "rock.report.json");
  EXPECT_GE(report["fragments"].size(), 40u);
  EXPECT_LE(report["fragments"].size(), 80u);
  // One percent of the input's volume, a hundred times wider than the cover check used for the
  // boxes.
  EXPECT_NEAR(report["totals"]["fragmentVolume"].get<double>(), report["totals"]["inputVolume"].get<double>(),
              0.01 * report["totals"]["inputVolume"].get<double>());
}

TEST_F(EndToEnd, BadInputsGiveOneLineAndTheirCode) {
  // Each of these files has one defect: points without a face, a coordinate that is not a number,
  // a face using vertex 9 of 3, an unknown extension, and a word in the second seed line.
  WriteText(dir / "points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n");
  WriteText(dir / "nan.obj", "v 0 0 0\nv nan 0 0\nv 0 1 0\nf 1 2 3\n");
  WriteText(dir / "range.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n");
  WriteText(dir / "mesh.xyz", "1 2 3\n");
  WriteText(dir / "bad-seeds.txt", "0 0 0\n0.5 zero 0\n");
  // The length is passed because the data holds zero bytes, at which a plain C string would end.
  // Byte 0x1a is the thirteenth, the position the expected message names. The escape sequence at
  // the end would trip the control-byte check below if it were echoed.
  WriteText(dir / "binary-seeds.bin", std::string("0 0 0\n\x89PNG\r\n\x1a\n\0\0\0\rIHDR\x1b[2J", 26));
  // One refusal: the arguments, the exit code, and a piece of text that must occur somewhere in
  // the error output. The name only labels a failure.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"missing input", {"fracture", "absent.obj"}, app::kExitInputUnreadable, "absent.obj: no such file"},
      {"unknown format", {"fracture", "mesh.xyz"}, app::kExitInputFormat, "mesh.xyz: unknown mesh format"},
      {"no triangles", {"fracture", "points.obj"}, app::kExitInvalidMesh, "points.obj"},
      {"nan coordinate", {"fracture", "nan.obj"}, app::kExitInvalidMesh, "non-finite"},
      {"index out of range", {"fracture", "range.obj"}, app::kExitInvalidMesh, "range.obj"},
      {"bad seeds line", {"fracture", "box.obj", "--seeds", "bad-seeds.txt"}, app::kExitBadSeeds, "bad-seeds.txt:2:"},
      {"missing seeds file", {"fracture", "box.obj", "--seeds", "none.txt"}, app::kExitBadSeeds, "none.txt"},
      {"binary seeds file", {"fracture", "box.obj", "--seeds", "binary-seeds.bin"}, app::kExitBadSeeds,
       "binary-seeds.bin: not a text file of 'x y z' lines (binary data at byte 13)"},
      {"unwritable output", {"fracture", "box.obj", "-o", "no/such/dir/out.obj"}, app::kExitOutput, "no/such/dir/out.obj"},
      {"unwritable report", {"fracture", "box.obj", "--report", "no/r.json"}, app::kExitOutput, "no/r.json"},
      {"unknown output extension", {"fracture", "box.obj", "-o", "out.abc"}, app::kExitUsage, "out.abc"},
      {"missing module", {"fracture", "box.obj", "--module", "no/Klastor.so"}, app::kExitModule, "no/Klastor.so"},
      {"count and seeds", {"fracture", "box.obj", "-n", "5", "--seeds", "seeds.txt"}, app::kExitUsage, "excludes"},
      {"zero count", {"fracture", "box.obj", "-n", "0"}, app::kExitUsage, "--count: 0 is out of range (give 1 to 100000)"},
      {"count not a number", {"fracture", "box.obj", "-n", "abc"}, app::kExitUsage,
       "--count: 'abc' is not a whole number (give 1 to 100000)"},
      {"count with a fraction", {"fracture", "box.obj", "-n", "2.5"}, app::kExitUsage, "'2.5' is not a whole number"},
      {"shrinking not a number", {"fracture", "box.obj", "--shrinking", "wide"}, app::kExitUsage,
       "--shrinking: 'wide' is not a number"},
      {"fbx output", {"fracture", "box.obj", "-o", "x.fbx"}, app::kExitUsage,
       "x.fbx: FBX is not a supported output format (supported: obj, glb, ply, stl)"},
      {"fbx format", {"fracture", "box.obj", "--format", "fbx"}, app::kExitUsage,
       "--format: FBX is not a supported output format (supported: obj, glb, ply, stl)"},
      // A folder that cannot hold the file (here a regular file): the OBJ is named, not its .mtl.
      {"output inside a file", {"fracture", "box.obj", "-o", "box.obj/x.obj"}, app::kExitOutput,
       "box.obj/x.obj: cannot write"},
      {"negative shrinking", {"fracture", "box.obj", "--shrinking", "-1"}, app::kExitUsage, "shrinking"},
      {"negative threads", {"fracture", "box.obj", "--threads", "-1"}, app::kExitUsage, "threads"},
      {"shrinking wider than the cells", {"fracture", "box.obj", "-n", "20", "--shrinking", "1.5"}, app::kExitUsage,
       "box.obj: the fracture produced no fragments: a --shrinking of 1.5 leaves nothing of cells about"},
      {"bad preview size", {"fracture", "box.obj", "--preview", "p.png", "--preview-size", "big"}, app::kExitUsage,
       "preview-size"},
      {"no command", {}, app::kExitUsage, "subcommand"},
  };
  // The checks are EXPECTs, so one failing case does not hide those after it.
  for (const Case& c : cases) {
    const RunResult run = RunKlastor(dir, c.args);
    EXPECT_EQ(run.code, c.code) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    // A memory error reported by the sanitizer must not pass as an ordinary refusal.
    EXPECT_EQ(run.err.find("AddressSanitizer"), std::string::npos) << c.name;
    // The cast is needed because iscntrl is undefined for negative values, which bytes above 127
    // are where char is signed. Newlines are the one control character allowed.
    EXPECT_TRUE(std::none_of(run.err.begin(), run.err.end(), [](char ch) { return ch != '\n' && std::iscntrl(static_cast<unsigned char>(ch)); }))
        << c.name << ": control bytes in the message";
  }
}

// The earlier result sits under the default output name and must survive byte for byte when the
// run stops at its seeds, here a line with two numbers instead of three.
TEST_F(EndToEnd, AFailedRunKeepsTheExistingOutput) {
  WriteText(dir / "box.fractured.obj", "previous result\n");
  WriteText(dir / "bad-seeds.txt", "1 2\n");
  EXPECT_EQ(RunKlastor(dir, {"fracture", "box.obj", "--seeds", "bad-seeds.txt"}).code, app::kExitBadSeeds);
  EXPECT_EQ(ReadBytes(dir / "box.fractured.obj"), "previous result\n");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    // No temporary file named after the output may stay behind either.
    EXPECT_EQ(entry.path().filename().string().find(".box.fractured.obj."), std::string::npos) << entry.path();
  }
}

// Real meshes, when the folder of them is at hand: the elephant is under one
// unit across, where the geometry's absolute tolerances bite without the mapping.
TEST_F(EndToEnd, RealMeshesWhenAvailable) {
  // The folder is a macro set by the build, so whether it exists is known only at run time;
  // without it the test is skipped, not failed.
  const std::filesystem::path meshes = KLASTOR_SHARED_MESHES;
  if (!std::filesystem::is_directory(meshes)) {
    GTEST_SKIP() << "skipped: the real meshes are not at " << meshes.string() << " (the shared mesh folder)";
  }
  const RunResult elephant =
      RunKlastor(dir, {"fracture", (meshes / "cgal_elephant.off").string(), "-n", "12", "--report", "r.json", "-q"});
  ASSERT_EQ(elephant.code, 0) << elephant.err;
  const nlohmann::json report = ReadJson(dir / "r.json");
  EXPECT_GE(report["fragments"].size(), 12u);
  EXPECT_NEAR(report["totals"]["fragmentVolume"].get<double>(), report["totals"]["inputVolume"].get<double>(),
              1e-3 * report["totals"]["inputVolume"].get<double>());

  // A CAD cylinder with fanned end caps, whose cuts pass just by the fan centres
  // (this run once crashed in the clipper), and a hinge whose caps once folded:
  // every fragment closed.
  for (const auto& [mesh, count] : {std::pair{"prusaslicer_cylinder.stl", "30"}, std::pair{"netgen_hinge.stl", "100"}}) {
    const RunResult run = RunKlastor(dir, {"fracture", (meshes / mesh).string(), "-n", count, "--report", "m.json", "-q"});
    ASSERT_EQ(run.code, 0) << mesh << ": " << run.err;
    // Copied into a variable of its own: the parsed report is a temporary, and looping over a part
    // of it directly would leave a dangling reference.
    const nlohmann::json fragments = ReadJson(dir / "m.json")["fragments"];
    // The count is text because it is passed as an argument, and is converted here for the
    // comparison; the sampler may place more seeds than asked.
    EXPECT_GE(fragments.size(), static_cast<size_t>(std::stoi(count))) << mesh;
    for (const auto& f : fragments) EXPECT_TRUE(f["closed"].get<bool>()) << mesh << ": fragment " << f["index"];
  }

  const std::string holed = (meshes / "assimp_sphereWithHole.stl").string();
  // The rule for open meshes again, on a real one: refused when the seeds must be sampled,
  // accepted when they are given.
  EXPECT_EQ(RunKlastor(dir, {"fracture", holed, "-q"}).code, app::kExitOpenMesh);
  WriteText(dir / "centre.txt", "0.1 0.2 0.1\n-0.3 0.1 -0.2\n");
  EXPECT_EQ(RunKlastor(dir, {"fracture", holed, "--seeds", "centre.txt", "-q"}).code, 0);
}

TEST_F(EndToEnd, HelpAndVersion) {
  const RunResult help = RunKlastor(dir, {"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* text : {"fracture", "sample", "demo", "Exit codes:"}) EXPECT_NE(help.out.find(text), std::string::npos) << text;
  const RunResult commandHelp = RunKlastor(dir, {"fracture", "--help"});
  EXPECT_EQ(commandHelp.code, 0);
  EXPECT_NE(commandHelp.out.find("--shrinking"), std::string::npos);
  // A brace in the help would mean that a default value was printed in the argument parser's own
  // notation.
  EXPECT_EQ(commandHelp.out.find('{'), std::string::npos) << "a flag's default in braces:\n" << commandHelp.out;
  for (const char* text : {"--no-normalize", "the sampler places at least COUNT",
                           "--format FORMAT", "(default: from the output's extension, else obj)"}) {
    EXPECT_NE(commandHelp.out.find(text), std::string::npos) << text << " in\n" << commandHelp.out;
  }
  EXPECT_NE(RunKlastor(dir, {"sample", "--help"}).out.find("the sampler places at least COUNT"), std::string::npos);
  const RunResult version = RunKlastor(dir, {"--version"});
  EXPECT_EQ(version.code, 0);
  // Compared whole, so any extra text or a missing line end fails.
  EXPECT_EQ(version.out, std::string("klastor ") + KLASTOR_VERSION + "\n");
}

}  // namespace
