// The CLI11 command structure and the mapping of failures to exit codes.
#include "app/Cli.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/Preview.h"

namespace app {
namespace {

void AddCommonOptions(CLI::App& command, CommonOptions& common, bool withNormalize) {
  command.add_option("--module", common.modulePath, "Path of the Klastor.so plug-in module (default: the build tree's)");
  command.add_flag("-q,--quiet", common.quiet, "Print nothing but errors; no progress bar");
  if (withNormalize) {
    command.add_flag("!--no-normalize", common.normalize,
                     "Retired: the nodes map every mesh into working units themselves (kept for old scripts; warns)");
  }
}

// Only commands that fracture take it; the sampler runs on one thread.
void AddThreadsOption(CLI::App& command, CommonOptions& common) {
  command.add_option("--threads", common.threads, "Threads that cut the cells; 0 uses every core this process may run on")
      ->default_val(0)
      ->check(CLI::Range(0, kMaxThreads));
}

// "WxH" with both sides in 1..kMaxPreviewSide.
std::string ParsePreviewSize(const std::string& text, int& width, int& height) {
  int w = 0, h = 0;
  char x = 0, rest = 0;
  if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') || w < 1 || h < 1 ||
      w > kMaxPreviewSide || h > kMaxPreviewSide) {
    return "expected WIDTHxHEIGHT with sides 1.." + std::to_string(kMaxPreviewSide) + ", got '" + text + "'";
  }
  width = w;
  height = h;
  return {};
}

const CLI::Validator kFinite = CLI::Validator(
    [](std::string& text) -> std::string {
      const double value = std::strtod(text.c_str(), nullptr);
      return std::isfinite(value) && value >= 0.0 ? "" : "must be a finite number >= 0";
    },
    "NUMBER>=0");

}  // namespace

int RunCli(int argc, char** argv) {
  CLI::App cli{"Break a closed polygon mesh into Voronoi fragments.", "klastor"};
  cli.set_version_flag("--version", std::string("klastor ") + KLASTOR_VERSION);
  cli.require_subcommand(1);
  cli.footer(ExitCodeTable());

  FractureOptions fracture;
  CLI::App* fractureCommand = cli.add_subcommand("fracture", "Fracture a mesh file into fragments");
  fractureCommand->add_option("INPUT", fracture.input, "Mesh file: obj, ply, stl, off, gltf, glb or fbx")->required();
  std::string output;
  CLI::Option* outputOption = fractureCommand->add_option(
      "-o,--output", output, "Output file, or directory with --split (default: <input stem>.fractured.<format>)");
  CLI::Option* countOption = fractureCommand
                                 ->add_option("-n,--count", fracture.count, "Number of seeds the sampler places")
                                 ->default_val(100)
                                 ->check(CLI::Range(1, kMaxSampleCount));
  std::string seeds;
  CLI::Option* seedsOption =
      fractureCommand->add_option("--seeds", seeds, "Seeds file: one 'x y z' per line in the input's coordinates");
  countOption->excludes(seedsOption);
  fractureCommand->add_option("--shrinking", fracture.shrinking, "Gap kept on each side of every cut, in input units")
      ->default_val(0.0)
      ->check(kFinite);
  std::string format;
  CLI::Option* formatOption =
      fractureCommand->add_option("--format", format, "Output format")->check(CLI::IsMember({"obj", "glb", "ply", "stl"}, CLI::ignore_case));
  fractureCommand->add_flag("--split", fracture.split, "Write one file per fragment into the output directory");
  std::string report, preview;
  CLI::Option* reportOption = fractureCommand->add_option("--report", report, "Write a JSON report here");
  CLI::Option* previewOption = fractureCommand->add_option("--preview", preview, "Write an exploded-view PNG here");
  std::string previewSize = "960x720";
  fractureCommand->add_option("--preview-size", previewSize, "Preview size WIDTHxHEIGHT")->default_val("960x720");
  AddCommonOptions(*fractureCommand, fracture.common, true);
  AddThreadsOption(*fractureCommand, fracture.common);

  SampleOptions sample;
  CLI::App* sampleCommand = cli.add_subcommand("sample", "Place seed points inside a closed mesh and write a seeds file");
  sampleCommand->add_option("INPUT", sample.input, "Mesh file: obj, ply, stl, off, gltf, glb or fbx")->required();
  sampleCommand->add_option("-n,--count", sample.count, "Number of seeds requested")
      ->default_val(100)
      ->check(CLI::Range(1, kMaxSampleCount));
  std::string sampleOutput;
  CLI::Option* sampleOutputOption =
      sampleCommand->add_option("-o,--output", sampleOutput, "Seeds file to write (default: <input stem>.seeds.txt)");
  AddCommonOptions(*sampleCommand, sample.common, true);

  DemoOptions demo;
  CLI::App* demoCommand =
      cli.add_subcommand("demo", "Fracture a built-in rock into about 50 pieces: OBJ, report and preview");
  demoCommand->add_option("-o,--output", demo.directory, "Directory to write into")->default_val("klastor-demo");
  AddCommonOptions(*demoCommand, demo.common, false);
  AddThreadsOption(*demoCommand, demo.common);

  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return cli.exit(error);  // --help and --version
    std::fprintf(stderr, "klastor: error: %s (see klastor --help)\n", error.what());
    return kExitUsage;
  }

  try {
    if (*fractureCommand) {
      if (*outputOption) fracture.output = output;
      if (*seedsOption) fracture.seedsFile = seeds;
      if (*formatOption) fracture.format = ParseOutputFormat(format);
      if (*reportOption) fracture.report = report;
      if (*previewOption) fracture.preview = preview;
      if (const std::string problem = ParsePreviewSize(previewSize, fracture.previewWidth, fracture.previewHeight);
          !problem.empty()) {
        throw AppError(kExitUsage, "--preview-size: " + problem);
      }
      RunFracture(fracture);
    } else if (*sampleCommand) {
      if (*sampleOutputOption) sample.output = sampleOutput;
      RunSample(sample);
    } else if (*demoCommand) {
      RunDemo(demo);
    }
  } catch (const AppError& error) {
    std::fprintf(stderr, "klastor: error: %s\n", error.what());
    return error.code();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "klastor: internal error: %s\n", error.what());
    return kExitInternal;
  }
  return kExitOk;
}

}  // namespace app
