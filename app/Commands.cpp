// The fracture, sample and demo pipelines.
#include "app/Commands.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <unistd.h>

#include "app/AtomicFile.h"
#include "app/DemoMesh.h"
#include "app/ExitCodes.h"
#include "app/HostSession.h"
#include "app/MeshImport.h"
#include "app/Preview.h"
#include "app/ProgressBar.h"
#include "app/Report.h"
#include "app/SeedsFile.h"
#include "core/WorkingFrame.h"

namespace app {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::filesystem::path ModulePath(const CommonOptions& common) {
  return common.modulePath.empty() ? DefaultModulePath() : common.modulePath;
}

// Fails early, before the slow part, when a file could not be created there later.
void CheckWritableLocation(const std::filesystem::path& file) {
  std::error_code error;
  if (std::filesystem::is_directory(file, error)) {
    throw AppError(kExitOutput, file.string() + ": cannot write: is a directory");
  }
  const std::filesystem::path directory = file.has_parent_path() ? file.parent_path() : ".";
  if (!std::filesystem::is_directory(directory, error)) {
    throw AppError(kExitOutput, file.string() + ": cannot write: directory " + directory.string() + " does not exist");
  }
  if (access(directory.c_str(), W_OK) != 0) {
    throw AppError(kExitOutput, file.string() + ": cannot write: directory " + directory.string() + " is not writable");
  }
}

// The sampler shoots rays through the mesh and fills the stretches between
// entering and leaving it, so an open or inconsistently wound surface gives
// seeds outside the solid or none.
void RequireClosed(const TriangleMesh& mesh, const std::string& inputName) {
  const int bad = CountBadEdges(mesh);
  if (bad == 0) return;
  throw AppError(kExitOpenMesh, inputName + ": the mesh is not closed (" + std::to_string(bad) +
                                    " edges are not shared by exactly two triangles in opposite directions); "
                                    "the sampler needs a closed mesh, give seed points with --seeds instead");
}

// The frame the fracture node chose for this mesh and these seeds: the node
// maps into it and back itself, the report only names its scale.
WorkingFrame FractureFrameOf(const TriangleMesh& mesh, const std::vector<Vec3d>& seeds) {
  const Box meshBox = ComputeBox(mesh.points);
  const Box seedBox = ComputeBox(seeds);
  return ChooseFractureFrame(meshBox.min, meshBox.max, seedBox.min, seedBox.max, static_cast<int>(seeds.size()));
}

std::vector<Fragment> FragmentsFromScene(std::vector<SceneFragment> sceneFragments) {
  std::vector<Fragment> fragments;
  for (SceneFragment& raw : sceneFragments) {
    Fragment fragment;
    fragment.seedIndex = raw.seedIndex;
    fragment.mesh = std::move(raw.mesh);
    fragment.capFlags = std::move(raw.capFlags);
    // Cap faces were split off from the surface; welding by position joins them
    // again.
    WeldByPosition(fragment.mesh, &fragment.capFlags);
    if (!fragment.mesh.triangles.empty()) fragments.push_back(std::move(fragment));
  }
  return fragments;
}

// The nodes map every mesh into their working range themselves, so there is no
// longer a mapping for the flag to turn off.
void WarnIfNoNormalize(const CommonOptions& common, std::vector<std::string>& warnings) {
  if (!common.normalize) {
    warnings.push_back("--no-normalize has no effect any more: the nodes map every mesh into their working units "
                       "and back themselves, so the fragments no longer depend on the file's units");
  }
}

void PrintWarnings(const std::vector<std::string>& warnings, bool quiet) {
  if (quiet) return;
  for (const std::string& w : warnings) std::fprintf(stderr, "klastor: warning: %s\n", w.c_str());
}

struct FractureInput {
  std::string name;
  TriangleMesh mesh;
  std::vector<std::string> warnings;
  double importSeconds = 0.0;
};

struct ResolvedOutput {
  std::filesystem::path path;
  OutputFormat format;
};

ResolvedOutput ResolveOutput(const FractureOptions& options, const std::string& stem) {
  ResolvedOutput resolved;
  if (options.format) {
    resolved.format = *options.format;
  } else if (options.output && !options.split) {
    std::string ext = options.output->extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    const auto fromName = ParseOutputFormat(ext);
    if (!fromName) {
      throw AppError(kExitUsage, options.output->string() + ": cannot tell the output format from the name; "
                                                            "give --format obj|glb|ply|stl");
    }
    resolved.format = *fromName;
  } else {
    resolved.format = OutputFormat::kObj;
  }
  if (options.output) {
    resolved.path = *options.output;
  } else {
    resolved.path = options.split ? std::filesystem::path(stem + ".fractured")
                                  : std::filesystem::path(stem + ".fractured." + FormatExtension(resolved.format));
  }
  return resolved;
}

void FractureMeshToFiles(FractureInput input, const FractureOptions& options, const std::string& stem) {
  const bool quiet = options.common.quiet;
  const ResolvedOutput output = ResolveOutput(options, stem);
  if (options.split) {
    // The directory is created when the fragments are written; only a file in its place is refused now.
    std::error_code error;
    if (std::filesystem::exists(output.path, error) && !std::filesystem::is_directory(output.path, error)) {
      throw AppError(kExitOutput, output.path.string() + ": cannot write: exists and is not a directory");
    }
  } else {
    CheckWritableLocation(output.path);
  }
  if (options.report) CheckWritableLocation(*options.report);
  if (options.preview) CheckWritableLocation(*options.preview);

  RunSummary summary;
  summary.inputName = input.name;
  summary.warnings = input.warnings;
  summary.timings.push_back({"import", input.importSeconds});

  std::vector<Vec3d> givenSeeds;
  if (options.seedsFile) {
    const auto start = Clock::now();
    givenSeeds = ReadSeedsFile(*options.seedsFile);
    summary.timings.push_back({"seedsFile", SecondsSince(start)});
    summary.seedSource = options.seedsFile->string();
  } else {
    RequireClosed(input.mesh, input.name);
    summary.seedSource = "sampler";
  }
  WarnIfNoNormalize(options.common, summary.warnings);

  const auto sessionStart = Clock::now();
  HostSession session(ModulePath(options.common));
  session.SetThreads(options.common.threads);
  summary.timings.push_back({"loadModule", SecondsSince(sessionStart)});

  ProgressBar bar(stderr, !quiet && IsTerminal(stderr), "Fracturing");
  const ProgressCallback progress = [&bar](int done, int total) { bar.Update(done, total); };
  FractureOutcome outcome = options.seedsFile
                                ? session.FractureSeeded(input.mesh, givenSeeds, options.shrinking, progress)
                                : session.FractureSampled(input.mesh, options.count, options.shrinking, progress);
  bar.Finish();
  if (!options.seedsFile) summary.timings.push_back({"sample", outcome.sampleSeconds});
  summary.timings.push_back({"fracture", outcome.fractureSeconds});
  summary.fractureStages = outcome.stageSeconds;
  const std::vector<std::string> hostMessages = session.TakeMessages();
  summary.warnings.insert(summary.warnings.end(), hostMessages.begin(), hostMessages.end());

  if (outcome.seeds.empty()) {
    std::string reason = hostMessages.empty() ? "" : " (" + hostMessages.front() + ")";
    throw AppError(kExitInvalidMesh, input.name + ": the sampler placed no seed points in the mesh" + reason);
  }
  summary.seeds = options.seedsFile ? givenSeeds : outcome.seeds;

  const auto collectStart = Clock::now();
  const std::vector<Fragment> fragments = FragmentsFromScene(std::move(outcome.fragments));
  summary.timings.push_back({"collect", SecondsSince(collectStart)});
  if (fragments.empty() && options.shrinking > 0.0) {
    // Every cell lost its whole depth to the gap: the option explains it, not the host.
    const double cellSize = std::cbrt(std::fabs(SignedVolume(input.mesh)) / static_cast<double>(summary.seeds.size()));
    char hint[160];
    std::snprintf(hint, sizeof hint, "a --shrinking of %g leaves nothing of cells about %.3g across; give a smaller gap",
                  options.shrinking, cellSize);
    throw AppError(kExitUsage, input.name + ": the fracture produced no fragments: " + hint);
  }
  if (fragments.empty()) throw AppError(kExitInternal, input.name + ": the fracture produced no fragments");
  int open = 0;
  for (const Fragment& f : fragments) open += IsClosed(f.mesh) ? 0 : 1;
  if (open > 0 && IsClosed(input.mesh)) {
    summary.warnings.push_back(std::to_string(open) + " of " + std::to_string(fragments.size()) +
                               " fragments are not closed");
  }

  const auto writeStart = Clock::now();
  const std::vector<std::filesystem::path> written = WriteFragments(fragments, output.format, output.path, options.split,
                                                                     options.common.threads);
  summary.timings.push_back({"write", SecondsSince(writeStart)});
  if (options.preview) {
    const auto start = Clock::now();
    PreviewOptions look;
    look.width = options.previewWidth;
    look.height = options.previewHeight;
    WriteFileAtomically(*options.preview, EncodePng(RenderPreview(fragments, look), look.width, look.height));
    summary.timings.push_back({"preview", SecondsSince(start)});
  }
  if (options.report) {
    summary.input = &input.mesh;
    summary.fragments = &fragments;
    summary.shrinking = options.shrinking;
    summary.workingScale = FractureFrameOf(input.mesh, outcome.seeds).scale;
    WriteFileAtomically(*options.report, BuildReport(summary).dump(2) + "\n");
  }

  PrintWarnings(summary.warnings, quiet);
  if (!quiet) {
    std::printf("%zu fragments from %zu seeds: %s\n", fragments.size(), summary.seeds.size(),
                (options.split ? output.path : written.back()).string().c_str());
    if (options.report) std::printf("report: %s\n", options.report->string().c_str());
    if (options.preview) std::printf("preview: %s\n", options.preview->string().c_str());
  }
}

}  // namespace

void RunFracture(const FractureOptions& options) {
  if (options.preview && (options.previewWidth < 1 || options.previewHeight < 1 ||
                          options.previewWidth > kMaxPreviewSide || options.previewHeight > kMaxPreviewSide)) {
    throw AppError(kExitUsage, "preview size must be between 1 and " + std::to_string(kMaxPreviewSide) + " pixels a side");
  }
  const auto start = Clock::now();
  ImportResult imported = ImportMesh(options.input);
  FractureInput input{options.input.filename().string(), std::move(imported.mesh), std::move(imported.warnings),
                      SecondsSince(start)};
  FractureMeshToFiles(std::move(input), options, options.input.stem().string());
}

void RunSample(const SampleOptions& options) {
  const std::filesystem::path output = options.output ? *options.output
                                                      : std::filesystem::path(options.input.stem().string() + ".seeds.txt");
  CheckWritableLocation(output);
  ImportResult imported = ImportMesh(options.input);
  const std::string name = options.input.filename().string();
  RequireClosed(imported.mesh, name);
  std::vector<std::string> warnings = imported.warnings;
  WarnIfNoNormalize(options.common, warnings);
  HostSession session(ModulePath(options.common));
  const std::vector<Vec3d> seeds = session.Sample(imported.mesh, options.count);
  const std::vector<std::string> hostMessages = session.TakeMessages();
  warnings.insert(warnings.end(), hostMessages.begin(), hostMessages.end());
  if (seeds.empty()) {
    std::string reason = hostMessages.empty() ? "" : " (" + hostMessages.front() + ")";
    throw AppError(kExitInvalidMesh, name + ": the sampler placed no seed points in the mesh" + reason);
  }
  WriteFileAtomically(output, FormatSeeds(seeds, std::to_string(seeds.size()) + " seed points sampled inside " + name));
  PrintWarnings(warnings, options.common.quiet);
  if (!options.common.quiet) std::printf("%zu seed points: %s\n", seeds.size(), output.string().c_str());
}

void RunDemo(const DemoOptions& options) {
  EnsureDirectory(options.directory);
  FractureOptions fracture;
  fracture.common = options.common;
  fracture.count = 50;
  fracture.output = options.directory / "rock.fractured.obj";
  fracture.report = options.directory / "rock.report.json";
  fracture.preview = options.directory / "rock.preview.png";
  const auto start = Clock::now();
  FractureInput rock{"rock (built in)", MakeRockMesh(), {}, 0.0};
  rock.importSeconds = SecondsSince(start);
  FractureMeshToFiles(std::move(rock), fracture, "rock");
}

}  // namespace app
