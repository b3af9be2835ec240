// The fracture, sample and demo pipelines.
#include "app/Commands.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/AtomicFile.h"
#include "app/DemoMesh.h"
#include "app/ExitCodes.h"
#include "app/HostSession.h"
#include "app/LeanFragments.h"
#include "app/MeshImport.h"
#include "app/SurfaceTransfer.h"
#include "app/OptionsJson.h"
#include "app/OutputChecks.h"
#include "app/Preview.h"
#include "app/ProgressBar.h"
#include "app/Report.h"
#include "app/SeedsFile.h"
#include "app/SolidBySolid.h"
#include "core/OrderedParallel.h"
#include "core/WorkingFrame.h"

namespace app {
namespace {

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time during a run does not distort the
// timings.
double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::filesystem::path ModulePath(const CommonOptions& common) {
  return common.modulePath.empty() ? DefaultModulePath() : common.modulePath;
}

// "1 fragment", "2 fragments".
std::string Counted(size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// The sampler shoots rays through the mesh and fills the stretches between
// entering and leaving it, so an open or inconsistently wound surface gives
// seeds outside the solid or none.
void RequireClosed(const TriangleMesh& mesh, const std::string& inputName) {
  const int bad = CountBadEdges(mesh);
  // Zero bad edges means closed. The number goes into the message because a few bad edges suggest
  // a small hole, and very many an unwelded or open surface.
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

// The scene's fragments welded (on the worker threads) and without the empty
// ones; emptyCapShells counts those dropped as IsEmptyCapShell.
std::vector<Fragment> FragmentsFromScene(std::vector<SceneFragment> sceneFragments, int threads,
                                         int* emptyCapShells = nullptr) {
  // What a worker hands to keep. The cap shell test is done on the worker, so that the collecting
  // step has only a flag to look at.
  struct Welded {
    Fragment fragment;
    bool emptyCapShell = false;
  };
  std::vector<Fragment> fragments;
  fragments.reserve(sceneFragments.size());
  // Moves the scene fragment out of the vector. Workers do not get in each other's way because
  // each call touches only its own index, which relies on no index being handed out twice.
  const auto weld = [&sceneFragments](int32_t i) {
    Welded welded{WeldedFragment(std::move(sceneFragments[static_cast<size_t>(i)])), false};
    // The test for triangles comes first, so a mesh that welding left empty is not taken for a cap
    // shell; keep drops it without counting it.
    welded.emptyCapShell = !welded.fragment.mesh.triangles.empty() && IsEmptyCapShell(welded.fragment);
    return welded;
  };
  // Appends to fragments and raises the counter without a lock, so it depends on ForEachInOrder
  // delivering the results one at a time. Delivery in index order keeps the fragments in scene
  // order whatever the number of threads.
  const auto keep = [&](int32_t, Welded& welded) {
    if (welded.fragment.mesh.triangles.empty()) return;
    if (welded.emptyCapShell) {
      if (emptyCapShells) ++*emptyCapShells;
      return;
    }
    fragments.push_back(std::move(welded.fragment));
  };
  ForEachInOrder<Welded>(static_cast<int32_t>(sceneFragments.size()), ResolveThreadCount(threads), [] {}, [] {}, weld,
                         keep);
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

// Seeds inside the mesh should each give a fragment: say how many did not, and
// why where it is known (the gap took their whole cell).
void WarnOfSeedsInsideWithoutFragment(RunSummary& summary) {
  int gap = 0, unexplained = 0;
  // Only the fates gap and nothingLeft count; seeds with any other fate are passed over and cause
  // no warning.
  for (const SeedWithoutFragment& s : summary.seedsWithoutFragment) {
    gap += s.fate == "gap" ? 1 : 0;
    unexplained += s.fate == "nothingLeft" ? 1 : 0;
  }
  if (gap + unexplained == 0) return;
  std::string line = Counted(static_cast<size_t>(gap + unexplained), "seed") + " inside the mesh gave no fragment";
  // With 2 seeds lost to the gap and 1 unexplained the line reads: 3 seeds inside the mesh gave no
  // fragment: 2 lost the whole cell to the gap (--shrinking), 1 for no known reason. With a single
  // cause the numbers are not repeated.
  if (gap > 0 && unexplained > 0) {
    line += ": " + std::to_string(gap) + " lost the whole cell to the gap (--shrinking), " +
            std::to_string(unexplained) + " for no known reason";
  } else {
    line += gap > 0 ? ": the gap (--shrinking) took the whole cell" : " for no known reason";
  }
  summary.warnings.push_back(line + " (the report's seeds.outcomes names them)");
}

// The reader's chatter is no warning about the mesh; it is shown on request.
void PrintReaderLog(const ImportResult& imported, const CommonOptions& common) {
  // --quiet wins when both flags are given.
  if (!common.verbose || common.quiet) return;
  for (const std::string& line : imported.log) std::fprintf(stderr, "klastor: reader: %s\n", line.c_str());
}

void PrintWarnings(const std::vector<std::string>& warnings, bool quiet) {
  if (quiet) return;
  for (const std::string& w : warnings) std::fprintf(stderr, "klastor: warning: %s\n", w.c_str());
}

// What FractureMeshToFiles needs to know about its mesh, whether RunFracture read it from a file
// or RunDemo built it. Empty attributes make the pipeline skip the step that traces fragments back
// to the input's surface.
struct FractureInput {
  std::string name;
  TriangleMesh mesh;
  std::vector<std::string> warnings;
  double importSeconds = 0.0;
  attributes::SurfaceAttributes attributes;  // the input's UVs, normals and materials, when it has UVs
};

// Where the result goes and in which format. With --split the path is the folder and kind keeps
// its default kFile, which sends WriteMeshFiles through WriteFragments.
struct ResolvedOutput {
  std::filesystem::path path;
  OutputFormat format;
  OutputKind kind = OutputKind::kFile;
};

// The extension without its dot: Rock.OBJ gives obj. Standard output and names without an
// extension give an empty string, for which there is no dot to erase.
std::string LowerExtension(const std::filesystem::path& path) {
  std::string ext = IsStandardOutputName(path) ? "" : path.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

std::string Uppercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// The format comes from --format, else from the name's extension; a name
// without one that leads to a stream takes the default, OBJ. A mesh extension
// other than --format's is a mistake, not a choice.
ResolvedOutput ResolveOutput(const FractureOptions& options, const std::string& stem) {
  ResolvedOutput resolved;
  // A folder's name says nothing about the format, so no extension is looked at here; without
  // --format the files are OBJ.
  if (options.split) {
    resolved.format = options.format.value_or(OutputFormat::kObj);
    resolved.path = options.output ? *options.output : std::filesystem::path(stem + ".fractured");
    if (IsStandardOutputName(resolved.path)) {
      throw AppError(kExitUsage, "-: --split writes a folder of files, which standard output cannot hold");
    }
    return resolved;
  }
  if (!options.output) {
    resolved.format = options.format.value_or(OutputFormat::kObj);
    // The extension is built from the format, so the two cannot disagree: rock.stl with --format
    // glb gives rock.fractured.glb.
    resolved.path = stem + ".fractured." + FormatExtension(resolved.format);
    resolved.kind = CheckOutputWritable(resolved.path).kind;
    return resolved;
  }
  resolved.path = *options.output;
  resolved.kind = CheckOutputWritable(resolved.path).kind;
  const std::string name = resolved.path.string();
  const std::string ext = LowerExtension(resolved.path);
  // Two separate questions are asked of the extension: whether it names a format that can be
  // written, and whether it is a mesh format the reader knows. A format can be readable without
  // being writable, and the branches below tell these cases apart.
  const std::optional<OutputFormat> named = ParseOutputFormat(ext);
  const auto& meshExtensions = SupportedInputExtensions();
  const bool meshExtension = std::find(meshExtensions.begin(), meshExtensions.end(), ext) != meshExtensions.end();
  if (options.format) {
    // With --format glb the name rock.ply is refused, as it would mislabel the contents, while
    // rock.dat is accepted, because dat claims no mesh format.
    if (meshExtension && (!named || *named != *options.format)) {
      throw AppError(kExitUsage, name + ": the name ends in ." + ext + " but --format is " +
                                     FormatExtension(*options.format) + "; give a name ending in ." +
                                     FormatExtension(*options.format) + " or leave out --format");
    }
    resolved.format = *options.format;
  } else if (named) {
    resolved.format = *named;
  } else if (meshExtension) {
    throw AppError(kExitUsage, name + ": " + Uppercase(ext) + " is not a supported output format (supported: " +
                                   kOutputFormatList + ")");
  } else if (ext.empty() && resolved.kind != OutputKind::kFile) {
    resolved.format = OutputFormat::kObj;
  } else {
    throw AppError(kExitUsage, name + ": cannot tell the output format from the name; give --format (" +
                                   kOutputFormatList + ") or a name ending in one of them");
  }
  // This must follow the choice of format, because the default can lead here too: a bare - without
  // --format has just become OBJ and is refused, so standard output needs --format glb, ply or
  // stl.
  if (resolved.kind == OutputKind::kStandardOutput && resolved.format == OutputFormat::kObj) {
    throw AppError(kExitUsage, std::string("-: OBJ is written with a material library beside it, which standard "
                                           "output cannot hold; give --format glb, ply or stl"));
  }
  return resolved;
}

// Checks every output of a fracture run before the slow part: where each leads,
// that it can be written there, and that none is an input or another output.
void CheckFractureOutputs(const FractureOptions& options, const ResolvedOutput& output,
                          const std::vector<RolePath>& inputs) {
  // Each path carries its role, so that an error about a clash can say which two outputs or inputs
  // are meant.
  std::vector<RolePath> outputs;
  // With --split the folder is checked as a whole and passed separately to the final comparison;
  // the meshes and hulls in it get no entries of their own.
  if (options.split) {
    CheckSplitFolder(output.path, options.overwrite);
  } else {
    outputs.push_back({"the output (-o)", output.path});
    // An OBJ file brings a second file that the user did not name, and that one must not fall on
    // an input or another output either.
    if (output.format == OutputFormat::kObj && output.kind == OutputKind::kFile) {
      outputs.push_back({"the material library of the output", MaterialLibraryOf(output.path)});
    }
    if (options.post.hulls) {
      if (output.kind != OutputKind::kFile) {
        throw AppError(kExitUsage, output.path.string() + ": --hulls writes a file beside the output, and a stream "
                                                          "or device has no folder for it; give an output file");
      }
      const std::filesystem::path hulls = HullsPath(output.path, output.format);
      // The hulls' name is derived from the output's, so its target needs a check of its own.
      CheckOutputWritable(hulls);
      outputs.push_back({"the hulls file", hulls});
      if (output.format == OutputFormat::kObj) {
        outputs.push_back({"the material library of the hulls", MaterialLibraryOf(hulls)});
      }
    }
  }
  if (options.report) {
    CheckOutputWritable(*options.report);
    outputs.push_back({"the report (--report)", *options.report});
  }
  if (options.preview) {
    CheckOutputWritable(*options.preview);
    outputs.push_back({"the preview (--preview)", *options.preview});
  }
  // Done last, when the list is complete; without --split the folder argument is empty.
  CheckOutputsAreDistinct(inputs, outputs, options.split ? output.path : std::filesystem::path());
}

// Tells whether any result takes standard output, in which case the summary lines must not be
// mixed into it.
bool AnyToStandardOutput(const FractureOptions& options, const ResolvedOutput& output) {
  return output.kind == OutputKind::kStandardOutput || (options.report && IsStandardOutputName(*options.report)) ||
         (options.preview && IsStandardOutputName(*options.preview));
}

// The mesh files: through WriteFragments, except that a stream takes the one
// mesh file alone (a device or FIFO has no folder to hold a material library).
std::filesystem::path WriteMeshFiles(const std::vector<Fragment>& fragments, const FractureOptions& options,
                                     const ResolvedOutput& output, const attributes::SurfaceAttributes& surface) {
  // Of the paths written, the last one stands for the set in the closing message.
  if (output.kind == OutputKind::kFile) {
    return WriteFragments(fragments, output.format, output.path, options.split, options.common.threads, &surface).back();
  }
  AtomicFileOutput out(output.path);
  WriteFormat(out, ShadedFragments(fragments, &surface), output.format, MaterialLibraryOf(output.path).filename().string(),
              options.common.threads);
  // Needed for a stream as well: the destructor does not flush, so without Commit the last partial
  // chunk would be missing.
  out.Commit();
  return output.path;
}

// The pipeline shared by fracture and demo: settle and check the outputs, get seeds, cut, collect,
// refine, measure, write, publish. The checks come first so that a bad path fails before the slow
// work, and the steps on the fragments depend on their order, since each takes the list the one
// before it left. Throws AppError on failure; the written files stay hidden until the end.
void FractureMeshToFiles(FractureInput input, const FractureOptions& options, const std::string& stem,
                         const std::vector<RolePath>& inputs) {
  const bool quiet = options.common.quiet;
  const ResolvedOutput output = ResolveOutput(options, stem);
  CheckFractureOutputs(options, output, inputs);
  // With a file on standard output, what the tool says goes to standard error.
  std::FILE* const info = AnyToStandardOutput(options, output) ? stderr : stdout;

  RunSummary summary;
  summary.inputName = input.name;
  summary.warnings = input.warnings;
  summary.timings.push_back({"import", input.importSeconds});

  std::vector<Vec3d> givenSeeds;
  // Seeds from a file need no closed mesh here, because the sampler that depends on one is not
  // used; the other sources go through RequireClosed.
  if (options.seedsFile) {
    const auto start = Clock::now();
    givenSeeds = ReadSeedsFile(*options.seedsFile);
    summary.timings.push_back({"seedsFile", SecondsSince(start)});
    summary.seedSource = options.seedsFile->string();
  } else {
    RequireClosed(input.mesh, input.name);
    summary.seedSource = PlacesOwnSeeds(options.pattern) ? "pattern " + options.pattern.name : "sampler";
  }
  WarnIfNoNormalize(options.common, summary.warnings);

  const auto sessionStart = Clock::now();
  // The session stays alive to the end of the function, because the refracture step calls it
  // again.
  HostSession session(ModulePath(options.common));
  session.SetThreads(options.common.threads);
  summary.timings.push_back({"loadModule", SecondsSince(sessionStart)});

  // Drawn only for a person at a terminal and on standard error, so neither a log nor a mesh on
  // standard output receives it.
  ProgressBar bar(stderr, !quiet && IsTerminal(stderr), "Fracturing");
  const ProgressCallback progress = [&bar](int done, int total) { bar.Update(done, total); };
  // The seeds have three possible sources: a file, a pattern placed here, or the module's sampler.
  // The file takes precedence, so patterned is false whenever one was given.
  const bool patterned = !options.seedsFile && PlacesOwnSeeds(options.pattern);
  const auto patternStart = Clock::now();
  const std::vector<Vec3d> patternSeeds =
      patterned ? PlacePatternSeeds(input.mesh, options.count, options.pattern, input.name, summary.warnings)
                : std::vector<Vec3d>{};
  if (patterned) summary.timings.push_back({"pattern", SecondsSince(patternStart)});
  // Solids that may touch (an earlier run's fragments) are cut one at a time with
  // all the seeds, sampled over the whole mesh first when none are given.
  const std::vector<TriangleMesh> solids = SolidsThatMayTouch(input.mesh);
  FractureOutcome outcome;
  // An empty list is the usual case: the mesh can be cut in one call.
  if (!solids.empty()) {
    const auto sampleStart = Clock::now();
    // All solids must be cut by the same seeds, so these are fixed before the loop over the solids
    // instead of being sampled for each.
    const std::vector<Vec3d> seeds = options.seedsFile ? givenSeeds
                                     : patterned       ? patternSeeds
                                                       : session.Sample(input.mesh, options.count);
    const double sampleSeconds = options.seedsFile || patterned ? 0.0 : SecondsSince(sampleStart);
    outcome = FractureSolidBySolid(session, solids, seeds, options.shrinking, progress);
    // Set only now, because the assignment above replaced the whole outcome, its sampling time
    // included.
    outcome.sampleSeconds = sampleSeconds;
  } else {
    // In this branch the sampler, if needed, runs within FractureSampled, which reports its time
    // in the outcome.
    outcome = options.seedsFile ? session.FractureSeeded(input.mesh, givenSeeds, options.shrinking, progress)
              : patterned       ? session.FractureSeeded(input.mesh, patternSeeds, options.shrinking, progress)
                                : session.FractureSampled(input.mesh, options.count, options.shrinking, progress);
  }
  bar.Finish();
  if (!options.seedsFile && !patterned) summary.timings.push_back({"sample", outcome.sampleSeconds});
  summary.timings.push_back({"fracture", outcome.fractureSeconds});
  summary.seedsWithoutFragment = outcome.seedsWithoutFragment;
  WarnOfSeedsInsideWithoutFragment(summary);
  summary.fractureStages = outcome.stageSeconds;
  const std::vector<std::string> hostMessages = session.TakeMessages();
  // The module's messages become warnings, and hostMessages is kept because its first entry may
  // explain a failure just below.
  summary.warnings.insert(summary.warnings.end(), hostMessages.begin(), hostMessages.end());

  // Tested before the fragments are collected, so that a mesh without seeds is reported as such
  // and not as a fracture without fragments.
  if (outcome.seeds.empty()) {
    std::string reason = hostMessages.empty() ? "" : " (" + hostMessages.front() + ")";
    throw AppError(kExitInvalidMesh, input.name + ": the sampler placed no seed points in the mesh" + reason);
  }
  // Seeds from a file are reported as the user gave them; otherwise the ones the fracture used are
  // listed.
  summary.seeds = options.seedsFile ? givenSeeds : outcome.seeds;

  const auto collectStart = Clock::now();
  int emptyCapShells = 0;
  // This empties outcome.fragments, but outcome.seeds is left intact and is needed again for the
  // report.
  std::vector<Fragment> fragments = FragmentsFromScene(std::move(outcome.fragments), options.common.threads, &emptyCapShells);
  if (emptyCapShells > 0) {
    const bool one = emptyCapShells == 1;
    summary.warnings.push_back(std::to_string(emptyCapShells) + (one ? " fragment" : " fragments") +
                               " made only of cut faces enclosed no volume and " + (one ? "was" : "were") +
                               " left out");
  }
  summary.timings.push_back({"collect", SecondsSince(collectStart)});
  if (options.refracture.levels > 0) {
    const auto start = Clock::now();
    // Fractures one fragment for FractureLargestAgain. The empty progress callback leaves the
    // display to levelBar, and the module's messages are collected after each call. Cap shells are
    // dropped here without being counted, as no counter is passed.
    const FractureOne fractureOne = [&](const TriangleMesh& mesh, int count) {
      FractureOutcome again = session.FractureSampled(mesh, count, options.shrinking, {});
      const std::vector<std::string> messages = session.TakeMessages();
      summary.warnings.insert(summary.warnings.end(), messages.begin(), messages.end());
      return FragmentsFromScene(std::move(again.fragments), options.common.threads);
    };
    ProgressBar levelBar(stderr, !quiet && IsTerminal(stderr), "Fracturing again");
    const RefractureSummary again = FractureLargestAgain(fragments, options.refracture, fractureOne,
                                                         [&](int, int done, int total) { levelBar.Update(done, total); });
    levelBar.Finish();
    if (again.skippedOpen > 0) {
      summary.warnings.push_back(std::to_string(again.skippedOpen) +
                                 " of the fragments chosen to fracture again are not closed and were left whole");
    }
    summary.timings.push_back({"refracture", SecondsSince(start)});
  }
  if (!input.attributes.empty()) {
    const auto transferStart = Clock::now();
    // Comes after the refracture, so that the new pieces are covered too, and before the lean
    // step, while the fragments still have the triangles the fracture gave them.
    FindFragmentSources(fragments, input.attributes, options.common.threads);
    summary.timings.push_back({"attributes", SecondsSince(transferStart)});
  }
  if (!options.raw) {
    const auto leanStart = Clock::now();
    MakeFragmentsLean(fragments, options.common.threads);
    summary.timings.push_back({"lean", SecondsSince(leanStart)});
  }
  const auto postStart = Clock::now();
  // The fragments go in by move and come back as a new list, possibly longer, since a cell in
  // disconnected pieces can be split. Measuring and writing must therefore use the returned list,
  // to which the hulls in post.hulls belong.
  PostResult post = RunPostSteps(std::move(fragments), options.post, options.common.threads);
  fragments = std::move(post.fragments);
  summary.timings.push_back({"postSteps", SecondsSince(postStart)});
  // Checked only after the last step that can change the list. A gap above zero makes this a usage
  // error, whereas without one the loss has no explanation and counts as internal.
  if (fragments.empty() && options.shrinking > 0.0) {
    // Every cell lost its whole depth to the gap: the option explains it, not the host.
    const double cellSize = std::cbrt(std::fabs(SignedVolume(input.mesh)) / static_cast<double>(summary.seeds.size()));
    // The cell size is the side of a cube with the average volume per seed: a volume of 1000 and
    // 125 seeds give the cube root of 8, so 2. The absolute value allows for a mesh wound inwards,
    // whose signed volume is negative.
    char hint[160];
    std::snprintf(hint, sizeof hint, "a --shrinking of %g leaves nothing of cells about %.3g across; give a smaller gap",
                  options.shrinking, cellSize);
    throw AppError(kExitUsage, input.name + ": the fracture produced no fragments: " + hint);
  }
  if (fragments.empty()) throw AppError(kExitInternal, input.name + ": the fracture produced no fragments");
  const std::vector<FragmentFigures> figures = MeasureFragments(fragments, options.common.threads);
  int open = 0;
  for (const FragmentFigures& f : figures) open += f.closed ? 0 : 1;
  // An open input leads to open fragments as a matter of course, so the warning is kept for a
  // closed one, where they are unexpected.
  if (open > 0 && IsClosed(input.mesh)) {
    summary.warnings.push_back(std::to_string(open) + " of " + std::to_string(fragments.size()) +
                               " fragments are not closed");
  }

  // Every file is written before any appears (streams aside).
  PublishTogether publish;
  // From here until Publish, an exception destroys publish, which removes the temporaries written
  // so far and leaves the existing targets alone.
  const auto writeStart = Clock::now();
  const std::filesystem::path written = WriteMeshFiles(fragments, options, output, input.attributes);
  summary.timings.push_back({"write", SecondsSince(writeStart)});
  std::vector<std::filesystem::path> hullFiles;
  // Hulls for a single output were cleared by CheckFractureOutputs, which refuses a stream because
  // it has no folder for a second file.
  if (options.post.hulls) {
    const auto hullStart = Clock::now();
    hullFiles = WriteHulls(post.hulls, output.format, output.path, options.split);
    summary.timings.push_back({"writeHulls", SecondsSince(hullStart)});
  }
  if (options.preview) {
    const auto start = Clock::now();
    PreviewOptions look;
    look.width = options.previewWidth;
    look.height = options.previewHeight;
    WriteFileAtomically(*options.preview, EncodePng(RenderPreview(fragments, look), look.width, look.height));
    summary.timings.push_back({"preview", SecondsSince(start)});
  }
  if (options.report) {
    // The summary only borrows the mesh, fragments and figures, so these locals must stay
    // unchanged until the report text is built.
    summary.input = &input.mesh;
    summary.fragments = &fragments;
    summary.figures = &figures;
    summary.threads = options.common.threads;
    summary.shrinking = options.shrinking;
    // Computed from the seeds of the outcome, so that it reflects those the fracture worked with.
    // The value is only reported; no geometry is scaled by it.
    summary.workingScale = FractureFrameOf(input.mesh, outcome.seeds).scale;
    summary.moreOptions = DescribeOptions(options.pattern, options.post);
    // The report is written last so that its timings include the writing of the meshes, hulls and
    // preview; its own time cannot be in it.
    WriteFileAtomically(*options.report, ReportText(BuildReport(summary), options.common.threads));
  }
  // The place of this line matters. Earlier, a failed write would have cost the user the old
  // fragments; after Publish, it could delete the new ones, which may bear the same names. At this
  // point the new files still have their temporary names.
  if (options.split && options.overwrite) RemoveEarlierFragmentFiles(output.path);
  publish.Publish();

  // Printed only after publishing, so a run that fails ends with its error line alone.
  PrintWarnings(summary.warnings, quiet);
  if (!quiet) {
    // Reads, for example: 12 fragments from 10 seeds: rock.fractured.obj. The numbers can differ,
    // as islands become fragments of their own and seeds may yield none.
    std::fprintf(info, "%s from %s: %s\n", Counted(fragments.size(), "fragment").c_str(),
                 Counted(summary.seeds.size(), "seed").c_str(), (options.split ? output.path : written).string().c_str());
    if (options.post.hulls) {
      std::fprintf(info, "hulls: %s\n", (options.split ? output.path : hullFiles.back()).string().c_str());
    }
    if (options.report) std::fprintf(info, "report: %s\n", options.report->string().c_str());
    if (options.preview) std::fprintf(info, "preview: %s\n", options.preview->string().c_str());
  }
}

}  // namespace

// Repeats the size limits that the command line already enforces, so that a caller filling in
// FractureOptions directly is held to them too. They matter only when a preview is asked for.
void RunFracture(const FractureOptions& options) {
  if (options.preview && (options.previewWidth < 1 || options.previewHeight < 1 ||
                          options.previewWidth > kMaxPreviewSide || options.previewHeight > kMaxPreviewSide)) {
    throw AppError(kExitUsage, "preview size must be between 1 and " + std::to_string(kMaxPreviewSide) + " pixels a side");
  }
  const auto start = Clock::now();
  ImportResult imported = ImportMesh(options.input);
  PrintReaderLog(imported, options.common);
  FractureInput input{options.input.filename().string(), std::move(imported.mesh), std::move(imported.warnings),
                      SecondsSince(start), std::move(imported.attributes)};
  // The files being read are listed so that the output check can refuse to replace them.
  std::vector<RolePath> inputs = {{"the input", options.input}};
  if (options.seedsFile) inputs.push_back({"the seeds file (--seeds)", *options.seedsFile});
  // Only the stem is passed on, without the folder: the input models/rock.obj gives
  // rock.fractured.obj in the current directory.
  FractureMeshToFiles(std::move(input), options, options.input.stem().string(), inputs);
}

void RunSample(const SampleOptions& options) {
  const std::filesystem::path output = options.output ? *options.output
                                                      : std::filesystem::path(options.input.stem().string() + ".seeds.txt");
  // As in the fracture pipeline, the output is checked before the mesh is read and the module
  // loaded.
  CheckOutputWritable(output);
  CheckOutputsAreDistinct({{"the input", options.input}}, {{"the seeds file (-o)", output}});
  ImportResult imported = ImportMesh(options.input);
  PrintReaderLog(imported, options.common);
  const std::string name = options.input.filename().string();
  // There is no way round this check here, because sampling is all the command does.
  RequireClosed(imported.mesh, name);
  std::vector<std::string> warnings = imported.warnings;
  WarnIfNoNormalize(options.common, warnings);
  HostSession session(ModulePath(options.common));
  const std::vector<Vec3d> seeds = session.Sample(imported.mesh, options.count);
  const std::vector<std::string> hostMessages = session.TakeMessages();
  warnings.insert(warnings.end(), hostMessages.begin(), hostMessages.end());
  // No file is written in this case, so a seeds file from an earlier run stays as it was.
  if (seeds.empty()) {
    std::string reason = hostMessages.empty() ? "" : " (" + hostMessages.front() + ")";
    throw AppError(kExitInvalidMesh, name + ": the sampler placed no seed points in the mesh" + reason);
  }
  // A single file needs no PublishTogether; its own rename already makes it appear whole.
  WriteFileAtomically(output, FormatSeeds(seeds, Counted(seeds.size(), "seed point") + " sampled inside " + name));
  PrintWarnings(warnings, options.common.quiet);
  if (!options.common.quiet) {
    // With the seeds on standard output this line moves to standard error, so that the output can
    // be read back as a seeds file.
    std::fprintf(IsStandardOutputName(output) ? stderr : stdout, "%s: %s\n", Counted(seeds.size(), "seed point").c_str(),
                 output.string().c_str());
  }
}

// Runs the same pipeline as the fracture command with fixed names and 50 seeds. Settings not
// assigned here keep the defaults of FractureOptions.
void RunDemo(const DemoOptions& options) {
  // Must come first, since the output checks and AtomicFileOutput expect the folder to exist.
  EnsureDirectory(options.directory);
  FractureOptions fracture;
  fracture.common = options.common;
  fracture.count = 50;
  fracture.output = options.directory / "rock.fractured.obj";
  fracture.report = options.directory / "rock.report.json";
  fracture.preview = options.directory / "rock.preview.png";
  const auto start = Clock::now();
  FractureInput rock{"rock (built in)", MakeRockMesh(), {}, 0.0, {}};
  // Filled in afterwards because the time is known only once MakeRockMesh has returned.
  rock.importSeconds = SecondsSince(start);
  // The list of inputs is empty, as the rock comes from no file that an output could replace.
  FractureMeshToFiles(std::move(rock), fracture, "rock", {});
}

}  // namespace app
