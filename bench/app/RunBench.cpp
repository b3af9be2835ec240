// Whole klastor fracture runs on the peer kit, as the command line does them:
// how much of a run the write takes, and the peak memory per output triangle.
//
// BM_FractureRun fractures the kit's cube with its 500 given seeds into each
// format; BM_IcosphereRun the icosphere (5120 triangles) with its 100, 500 and
// 2000 given seeds into OBJ, the rows the tool is compared on with the peer;
// BM_LargeRun the icosphere with 10,000 sampled seeds (about 2.9M output
// triangles). The run goes through RunFracture into a temporary directory, the
// report included; its "timings" give the counters: import, fracture, collect,
// lean and write seconds, outsideFracture (the run less the fracture, which the
// tool's own steps take) and writeShare, the write's part of the whole run. peakRssMB is the process's peak resident memory, and bytesPerTriangle
// that peak less the resident memory before the first run, per output
// triangle (run one row per process, --benchmark_filter, for a clean peak).
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/Commands.h"
#include "app/Writers.h"

namespace {

using bench_support::PeakRssMB;
using bench_support::TempDir;

const std::filesystem::path kPeerKit = std::filesystem::path(KLASTOR_SHARED_MESHES).parent_path() / "peers";

// Resident memory before any run: the program, the libraries, the module not yet loaded.
const double kStartRssMB = PeakRssMB();


const app::OutputFormat kFormats[] = {app::OutputFormat::kObj, app::OutputFormat::kGlb, app::OutputFormat::kPly,
                                      app::OutputFormat::kStl};

// One run per iteration; the iteration's time is the whole run's.
void Run(benchmark::State& state, const std::string& mesh, const std::string& seedsFile, int count,
         app::OutputFormat format) {
  const std::filesystem::path input = kPeerKit / "meshes" / (mesh + ".obj");
  if (!std::filesystem::is_regular_file(input)) {
    state.SkipWithError("no peer kit");
    return;
  }
  TempDir dir;
  app::FractureOptions options;
  options.common.modulePath = KLASTOR_MODULE_PATH;
  options.common.quiet = true;
  options.input = input;
  options.count = count;
  if (!seedsFile.empty()) options.seedsFile = kPeerKit / "seeds" / seedsFile;
  options.format = format;
  options.output = dir.path() / (std::string("fragments.") + app::FormatExtension(format));
  options.report = dir.path() / "report.json";
  // Means over the iterations.
  double import = 0, fracture = 0, collect = 0, lean = 0, write = 0, outside = 0, share = 0, triangles = 0;
  for (auto _ : state) {
    std::filesystem::remove(*options.output);  // a fresh file: replacing one also pays for freeing the old
    const auto start = std::chrono::steady_clock::now();
    app::RunFracture(options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    std::ifstream in(*options.report);
    const nlohmann::json report = nlohmann::json::parse(in);
    const nlohmann::json& timings = report["timings"];
    import += timings["import"].get<double>();
    fracture += timings["fracture"].get<double>();
    collect += timings["collect"].get<double>();
    lean += timings.value("lean", 0.0);
    write += timings["write"].get<double>();
    outside += seconds - timings["fracture"].get<double>();
    share += report["timings"]["write"].get<double>() / seconds;
    triangles = 0;
    for (const auto& fragment : report["fragments"]) triangles += fragment["triangles"].get<double>();
  }
  state.SetLabel(app::FormatExtension(format));
  const double runs = static_cast<double>(state.iterations());
  state.counters["importSeconds"] = import / runs;
  state.counters["fractureSeconds"] = fracture / runs;
  state.counters["collectSeconds"] = collect / runs;
  state.counters["leanSeconds"] = lean / runs;
  state.counters["writeSeconds"] = write / runs;
  state.counters["outsideFractureSeconds"] = outside / runs;
  state.counters["writeShare"] = share / runs;
  state.counters["outputTriangles"] = triangles;
  state.counters["peakRssMB"] = PeakRssMB();
  state.counters["bytesPerTriangle"] = (PeakRssMB() - kStartRssMB) * 1024.0 * 1024.0 / triangles;
}

// range(0): format index (obj, glb, ply, stl).
void BM_FractureRun(benchmark::State& state) {
  Run(state, "cube", "cube_500.txt", 0, kFormats[state.range(0)]);
}

// range(0): the kit's seed count (100, 500, 2000).
void BM_IcosphereRun(benchmark::State& state) {
  Run(state, "icosphere", "icosphere_" + std::to_string(state.range(0)) + ".txt", 0, app::OutputFormat::kObj);
}

void BM_LargeRun(benchmark::State& state) {
  Run(state, "icosphere", "", 10000, kFormats[state.range(0)]);
}

BENCHMARK(BM_FractureRun)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_IcosphereRun)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_LargeRun)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
