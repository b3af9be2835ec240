// The CLI11 command structure and the mapping of failures to exit codes.
#include "app/Cli.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "app/HostSession.h"
#include "app/Preview.h"

namespace app {
namespace {

// noNormalize is read back into common.normalize after parsing: a flag that
// sets false shows its default in the help in a form no one can read.
void AddCommonOptions(CLI::App& command, CommonOptions& common, bool* noNormalize) {
  // Without the option modulePath stays empty, which ModulePath in Commands.cpp takes as a request
  // for the default module.
  command.add_option("--module", common.modulePath,
                     "Path of the Klastor.so plug-in module (default: $" + std::string(kModuleVariable) +
                         ", else the one installed or built beside this program)");
  command.add_flag("-q,--quiet", common.quiet, "Print nothing but errors; no progress bar");
  command.add_flag("-v,--verbose", common.verbose, "Also show the mesh reader's own messages");
  // A command passes null to go without the flag, as demo does.
  if (noNormalize) {
    command.add_flag("--no-normalize", *noNormalize,
                     "Retired: the nodes map every mesh into working units themselves (kept for old scripts; warns)");
  }
}

// A whole number in lo..hi; the message says which part is wrong.
CLI::Validator WholeNumberIn(int lo, int hi) {
  const std::string range = std::to_string(lo) + " to " + std::to_string(hi);
  return CLI::Validator(
      [lo, hi, range](std::string& text) -> std::string {
        int value = 0;
        const char* end = text.data() + text.size();
        // from_chars stops at the first character that does not belong to the number and accepts
        // neither leading blanks nor a plus sign, so comparing next with end exposes inputs such
        // as 12x and 1.5.
        const auto [next, error] = std::from_chars(text.data(), end, value);
        // A number too large for int is let through here, since all its digits were read:
        // 99999999999 is a whole number and gets the range message below instead.
        if (text.empty() || next != end || (error != std::errc() && error != std::errc::result_out_of_range)) {
          return "'" + text + "' is not a whole number (give " + range + ")";
        }
        if (error == std::errc::result_out_of_range || value < lo || value > hi) {
          return text + " is out of range (give " + range + ")";
        }
        return {};
      },
      "");
}

// One of the output formats, any case; others are named as unsupported.
const CLI::Validator kSeedPattern = CLI::Validator(
    [](std::string& text) -> std::string {
      // The comparison is exact, so Lines with a capital is refused.
      for (const char* name : {"lines", "uniform", "surface", "cluster"}) {
        if (text == name) return {};
      }
      return "'" + text + "' is not a seed pattern (lines, uniform, surface or cluster)";
    },
    "", "PATTERN");

const CLI::Validator kOutputFormat = CLI::Validator(
    [](std::string& text) -> std::string {
      // Uses the same parser that RunCli calls after parsing, so a text accepted here also yields
      // a format there.
      if (ParseOutputFormat(text)) return {};
      std::string upper = text;
      // toupper is undefined for negative values, which a plain char can have for bytes above 127,
      // hence the cast through unsigned char.
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return upper + " is not a supported output format (supported: " + kOutputFormatList + ")";
    },
    "");

// Only commands that fracture take it; the sampler runs on one thread.
void AddThreadsOption(CLI::App& command, CommonOptions& common) {
  command.add_option("--threads", common.threads, "Threads that cut the cells; 0 uses every core this process may run on")
      ->default_val(0)
      ->check(WholeNumberIn(0, kMaxThreads));
}

// "WxH" with both sides in 1..kMaxPreviewSide.
std::string ParsePreviewSize(const std::string& text, int& width, int& height) {
  int w = 0, h = 0;
  char x = 0, rest = 0;
  // Exactly three conversions must succeed. 960x720 gives three; 960x gives two; 960x720p gives
  // four, because the last %c picks up the stray letter.
  if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') || w < 1 || h < 1 ||
      w > kMaxPreviewSide || h > kMaxPreviewSide) {
    return "expected WIDTHxHEIGHT with sides 1.." + std::to_string(kMaxPreviewSide) + ", got '" + text + "'";
  }
  // The caller's sizes are written only after all the checks, so a bad text leaves them as they
  // were.
  width = w;
  height = h;
  return {};
}

// Accepts finite numbers from zero up, so negative values are refused as well. strtod reads inf
// and nan as complete numbers and turns 1e999 into infinity; these pass the first test and are
// reported as out of range, while 0.5mm stops at the m and is reported as not a number.
const CLI::Validator kFinite = CLI::Validator(
    [](std::string& text) -> std::string {
      char* end = nullptr;
      const double value = std::strtod(text.c_str(), &end);
      if (text.empty() || *end != '\0') return "'" + text + "' is not a number (give a finite number >= 0)";
      return std::isfinite(value) && value >= 0.0 ? "" : text + " is out of range (give a finite number >= 0)";
    },
    "");

}  // namespace

// Works in three steps: the options are bound to local variables and option structs, the arguments
// are parsed, and the values that need conversion are moved into the structs before the chosen
// command runs. The bound variables must outlive cli.parse, because CLI11 writes into them through
// references.
int RunCli(int argc, char** argv) {
  CLI::App cli{"Break a closed polygon mesh into Voronoi fragments.", "klastor"};
  cli.set_version_flag("--version", std::string("klastor ") + KLASTOR_VERSION);
  // Exactly one subcommand must be given, so one of the three branches after parsing applies.
  cli.require_subcommand(1);
  cli.footer(ExitCodeTable());

  FractureOptions fracture;
  CLI::App* fractureCommand = cli.add_subcommand("fracture", "Fracture a mesh file into fragments");
  fractureCommand->add_option("INPUT", fracture.input, "Mesh file: obj, ply, stl, off, gltf, glb or fbx")->required();
  // Optional settings are parsed into plain variables like this one and copied only when their
  // option was given. An unset optional in FractureOptions therefore means that the command picks
  // its default.
  std::string output;
  CLI::Option* outputOption = fractureCommand->add_option(
      "-o,--output", output,
      "Output file, - for standard output (glb, ply, stl), or directory with --split "
      "(default: <input stem>.fractured.<format>)");
  CLI::Option* countOption = fractureCommand
                                 ->add_option("-n,--count", fracture.count,
                                              "Seeds to sample: the sampler places at least COUNT, often a few more")
                                 ->type_name("COUNT")
                                 ->default_val(100)
                                 ->check(WholeNumberIn(1, kMaxSampleCount));
  std::string seeds;
  CLI::Option* seedsOption =
      fractureCommand->add_option("--seeds", seeds, "Seeds file: one 'x y z' per line in the input's coordinates");
  // A default does not count as giving the option, so --seeds alone passes although COUNT defaults
  // to 100; only naming both is an error.
  countOption->excludes(seedsOption);
  fractureCommand->add_option("--shrinking", fracture.shrinking, "Gap kept on each side of every cut, in input units")
      ->type_name("DISTANCE")
      ->default_val(0.0)
      ->check(kFinite);
  std::string format;
  CLI::Option* formatOption =
      fractureCommand
          ->add_option("--format", format,
                       std::string("Output format: ") + kOutputFormatList +
                           " (default: from the output's extension, else obj)")
          ->type_name("FORMAT")
          ->check(kOutputFormat);
  // Kept in a variable because --overwrite below requires it: --overwrite without --split is a
  // usage error.
  CLI::Option* splitOption =
      fractureCommand->add_flag("--split", fracture.split, "Write one file per fragment into the output directory");
  fractureCommand
      ->add_flag("--overwrite", fracture.overwrite,
                 "With --split: write into a folder that is not empty, removing an earlier run's fragment files first "
                 "(and nothing else)")
      ->needs(splitOption);
  fractureCommand->add_flag("--raw", fracture.raw,
                            "Keep the fracture's own triangles instead of re-triangulating each flat region of a fragment");
  // Zero levels turns the second fracturing off, and then --fraction and --level-count have no
  // effect.
  fractureCommand
      ->add_option("--levels", fracture.refracture.levels,
                   "Fracture the largest fragments again this many times, each time those of the last pass")
      ->default_val(0)
      ->check(CLI::Range(0, 4));
  fractureCommand
      ->add_option("--fraction", fracture.refracture.fraction,
                   "Share of a pass's fragments, the largest by volume, that --levels fractures again")
      ->default_val(0.25)
      ->check(CLI::Range(0.0, 1.0));
  // The lower bound is 2 because a single seed has just one Voronoi cell, which would be the whole
  // fragment again.
  fractureCommand
      ->add_option("--level-count", fracture.refracture.count, "Seeds the sampler places in each fragment fractured again")
      ->default_val(8)
      ->check(CLI::Range(2, 10000));
  std::string report, preview;
  CLI::Option* reportOption = fractureCommand->add_option("--report", report, "Write a JSON report here");
  CLI::Option* previewOption = fractureCommand->add_option("--preview", preview, "Write an exploded-view PNG here");
  // Kept as text and taken apart by ParsePreviewSize after parsing, yet before RunFracture, so a
  // malformed size is reported before the mesh is read.
  std::string previewSize = "960x720";
  fractureCommand->add_option("--preview-size", previewSize, "Preview size WIDTHxHEIGHT")->default_val("960x720");
  // Seed patterns, and the steps on the finished fragments.
  fractureCommand
      ->add_option("--pattern", fracture.pattern.name,
                   "Seed layout: lines (the sampler node), uniform, surface (denser near the surface) or cluster "
                   "(denser about --impact)")
      ->default_val("lines")
      ->type_name("PATTERN")
      ->check(kSeedPattern)
      ->excludes(seedsOption);
  std::string impact;
  CLI::Option* impactOption =
      fractureCommand->add_option("--impact", impact, "Cluster centre X,Y,Z in input coordinates (--impact=-1,0,2)");
  // The zero here is no default: the pattern's radius is set only when --radius was given, and the
  // quarter of the diagonal applies otherwise.
  double radius = 0.0;
  CLI::Option* radiusOption = fractureCommand->add_option(
      "--radius", radius, "Cluster radius in input units (default: a quarter of the box diagonal)");
  uint64_t randomSeed = 0;
  CLI::Option* randomSeedOption =
      fractureCommand->add_option("--random-seed", randomSeed, "Another layout of the same pattern (default 0)");
  // Negative flags such as this one are parsed into a bool of their own and inverted after
  // parsing.
  bool noIslandSplit = false;
  fractureCommand->add_flag("--no-island-split", noIslandSplit,
                            "Keep the disconnected pieces of a cell together as one fragment");
  fractureCommand->add_option("--density", fracture.post.density, "Mass per cubic input unit in the physics data")
      ->default_val(1.0)
      ->check(kFinite);
  fractureCommand->add_flag("--hulls", fracture.post.hulls,
                            "Also write one convex hull per fragment, named fragment_<k>_hull");
  bool fractureNoNormalize = false;
  AddCommonOptions(*fractureCommand, fracture.common, &fractureNoNormalize);
  AddThreadsOption(*fractureCommand, fracture.common);

  SampleOptions sample;
  CLI::App* sampleCommand = cli.add_subcommand("sample", "Place seed points inside a closed mesh and write a seeds file");
  sampleCommand->add_option("INPUT", sample.input, "Mesh file: obj, ply, stl, off, gltf, glb or fbx")->required();
  sampleCommand->add_option("-n,--count", sample.count, "Seeds to sample: the sampler places at least COUNT, often a few more")
      ->type_name("COUNT")
      ->default_val(100)
      ->check(WholeNumberIn(1, kMaxSampleCount));
  std::string sampleOutput;
  CLI::Option* sampleOutputOption = sampleCommand->add_option(
      "-o,--output", sampleOutput, "Seeds file to write, - for standard output (default: <input stem>.seeds.txt)");
  bool sampleNoNormalize = false;
  AddCommonOptions(*sampleCommand, sample.common, &sampleNoNormalize);

  DemoOptions demo;
  CLI::App* demoCommand =
      cli.add_subcommand("demo", "Fracture a built-in rock into about 50 pieces: OBJ, report and preview");
  demoCommand->add_option("-o,--output", demo.directory, "Directory to write into")->default_val("klastor-demo");
  AddCommonOptions(*demoCommand, demo.common, nullptr);
  AddThreadsOption(*demoCommand, demo.common);

  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 also reports --help and --version by throwing, with exit code 0; cli.exit prints their
    // text. Other parse errors get the tool's single line and kExitUsage in place of CLI11's own
    // codes.
    if (error.get_exit_code() == 0) return cli.exit(error);  // --help and --version
    std::fprintf(stderr, "klastor: error: %s (see klastor --help)\n", error.what());
    return kExitUsage;
  }

  // The inversions must come before the commands run, since these read the structs and not the
  // flags.
  fracture.common.normalize = !fractureNoNormalize;
  fracture.post.islandSplit = !noIslandSplit;
  sample.common.normalize = !sampleNoNormalize;
  try {
    // A subcommand converts to true when it was named on the command line, and an option, below,
    // when it was given there.
    if (*fractureCommand) {
      if (*outputOption) fracture.output = output;
      if (*seedsOption) fracture.seedsFile = seeds;
      if (*formatOption) fracture.format = ParseOutputFormat(format);
      if (*reportOption) fracture.report = report;
      if (*previewOption) fracture.preview = preview;
      // The assignment inside the condition is intended: it stores the parsed point and tests it
      // in one go. Without --impact the left side is false and the pattern's impact is left alone.
      if (*impactOption && !(fracture.pattern.impact = ParseImpactPoint(impact))) {
        throw AppError(kExitUsage, "--impact: expected X,Y,Z, got '" + impact + "'");
      }
      if (*radiusOption) fracture.pattern.radius = radius;
      if (*randomSeedOption) fracture.pattern.randomSeed = randomSeed;
      // The pattern's settings are checked together, once the optional ones are in place and
      // before any file is read.
      CheckPatternOptions(fracture.pattern);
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
    // An AppError brings its own exit code, so open meshes, bad outputs and usage mistakes found
    // later can be told apart by a script.
    return error.code();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "klastor: internal error: %s\n", error.what());
    // Other standard exceptions, such as a failed allocation, end here and count as internal
    // errors.
    return kExitInternal;
  }
  return kExitOk;
}

}  // namespace app
