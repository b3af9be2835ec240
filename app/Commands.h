// The tool's three jobs, each from parsed options to files on disk.
//
// fracture: import, seeds (sampler or file), working-unit mapping, host
// session, fragments mapped back and welded, then the mesh files, the report
// and the preview. sample: the sampler alone, writing a seeds file. demo: the
// built-in rock fractured into about 50 pieces with all three outputs. Every
// foreseen failure is an AppError (see ExitCodes.h); outputs are checked
// before the slow part runs (writable where they lead, none an input or
// another output: OutputChecks.h) and appear only once every one of them was
// written, each through a temporary file (streams and "-" directly).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/PatternSeeds.h"
#include "app/PostSteps.h"
#include "app/Refracture.h"
#include "app/Writers.h"

namespace app {

// Largest "sampleCount" the tool asks for: the sampler's position table takes
// 800 bytes per requested sample, and a cell takes milliseconds to cut.
inline constexpr int kMaxSampleCount = 100000;
// Most threads --threads accepts: beyond it a typo, not a machine.
inline constexpr int kMaxThreads = 1024;
// The output formats, as messages list them.
inline constexpr const char* kOutputFormatList = "obj, glb, ply, stl";

struct CommonOptions {
  std::filesystem::path modulePath;  // empty: DefaultModulePath()
  bool quiet = false;
  bool verbose = false;   // the mesh reader's own messages on standard error
  bool normalize = true;  // false only says --no-normalize was given (retired: it warns)
  int threads = 0;  // threads the fracture node cuts with; 0: every core the process may use
};

struct FractureOptions {
  CommonOptions common;
  std::filesystem::path input;
  // default "<input stem>.fractured.<ext>" in the working directory; "-" is standard output
  std::optional<std::filesystem::path> output;
  int count = 100;
  std::optional<std::filesystem::path> seedsFile;
  double shrinking = 0.0;
  std::optional<OutputFormat> format;  // default from the output's extension, else OBJ
  bool split = false;
  bool raw = false;  // the nodes' triangles as they are, no lean-triangles step
  RefractureSettings refracture;
  bool overwrite = false;  // with split: a non-empty folder is taken, its earlier fragment files removed
  std::optional<std::filesystem::path> report;
  std::optional<std::filesystem::path> preview;
  int previewWidth = 960;
  int previewHeight = 720;
  PatternOptions pattern;  // where the seeds come from when no seeds file is given
  PostOptions post;        // island split, density, hulls
};

struct SampleOptions {
  CommonOptions common;
  std::filesystem::path input;
  int count = 100;
  std::optional<std::filesystem::path> output;  // default "<input stem>.seeds.txt"
};

struct DemoOptions {
  CommonOptions common;
  std::filesystem::path directory = "klastor-demo";
};

void RunFracture(const FractureOptions& options);
void RunSample(const SampleOptions& options);
void RunDemo(const DemoOptions& options);

}  // namespace app
