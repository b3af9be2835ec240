// The tool's three jobs, each from parsed options to files on disk.
//
// fracture: import, seeds (sampler or file), working-unit mapping, host
// session, fragments mapped back and welded, then the mesh files, the report
// and the preview. sample: the sampler alone, writing a seeds file. demo: the
// built-in rock fractured into about 50 pieces with all three outputs. Every
// foreseen failure is an AppError (see ExitCodes.h); outputs are checked for
// writability before the slow part runs and written only once everything
// succeeded, each through a temporary file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/Writers.h"

namespace app {

// Largest "sampleCount" the tool asks for: the sampler's position table takes
// 800 bytes per requested sample, and a cell takes milliseconds to cut.
inline constexpr int kMaxSampleCount = 100000;
// Most threads --threads accepts: beyond it a typo, not a machine.
inline constexpr int kMaxThreads = 1024;

struct CommonOptions {
  std::filesystem::path modulePath;  // empty: DefaultModulePath()
  bool quiet = false;
  bool normalize = true;  // false only says --no-normalize was given (retired: it warns)
  int threads = 0;  // threads the fracture node cuts with; 0: every core the process may use
};

struct FractureOptions {
  CommonOptions common;
  std::filesystem::path input;
  std::optional<std::filesystem::path> output;  // default "<input stem>.fractured.<ext>" in the working directory
  int count = 100;
  std::optional<std::filesystem::path> seedsFile;
  double shrinking = 0.0;
  std::optional<OutputFormat> format;  // default from the output's extension, else OBJ
  bool split = false;
  std::optional<std::filesystem::path> report;
  std::optional<std::filesystem::path> preview;
  int previewWidth = 960;
  int previewHeight = 720;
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
