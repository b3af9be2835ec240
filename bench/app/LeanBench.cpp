// The lean-triangles step in whole tool runs on the peer kit: its time beside
// the fracture's, and the triangles per fragment with and without it.
//
// Each iteration is one `klastor fracture MESH --seeds SEEDS` run (all cores,
// OBJ into a temporary folder, the report read back); one `--raw` run before
// gives the nodes' own triangle count. Counters: leanSeconds and
// fractureSeconds (the report's timings), rawTrianglesPerFragment and
// leanTrianglesPerFragment. bench/peer_vs_blender.sh prints the peer's
// triangle counts for the same meshes and seeds.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/Commands.h"

namespace {

const std::filesystem::path kPeerKit = std::filesystem::path(KLASTOR_SHARED_MESHES).parent_path() / "peers";

nlohmann::json RunAndReport(app::FractureOptions options) {
  app::RunFracture(options);
  std::ifstream in(*options.report);
  return nlohmann::json::parse(in);
}

double TrianglesPerFragment(const nlohmann::json& report) {
  double triangles = 0;
  for (const auto& fragment : report["fragments"]) triangles += fragment["triangles"].get<double>();
  return triangles / static_cast<double>(report["fragments"].size());
}

void BM_Lean(benchmark::State& state, const std::string& mesh, int seedCount) {
  const std::filesystem::path input = kPeerKit / "meshes" / (mesh + ".obj");
  const std::filesystem::path seeds = kPeerKit / "seeds" / (mesh + "_" + std::to_string(seedCount) + ".txt");
  if (!std::filesystem::is_regular_file(input) || !std::filesystem::is_regular_file(seeds)) {
    state.SkipWithError("no peer kit");
    return;
  }
  bench_support::TempDir dir;
  app::FractureOptions options;
  options.common.modulePath = KLASTOR_MODULE_PATH;
  options.common.quiet = true;
  options.input = input;
  options.seedsFile = seeds;
  options.output = dir.path() / "fragments.obj";
  options.report = dir.path() / "report.json";
  options.raw = true;
  const double raw = TrianglesPerFragment(RunAndReport(options));
  options.raw = false;
  double lean = 0, leanSeconds = 0, fractureSeconds = 0;
  for (auto _ : state) {
    const nlohmann::json report = RunAndReport(options);
    lean = TrianglesPerFragment(report);
    leanSeconds += report["timings"]["lean"].get<double>();
    fractureSeconds += report["timings"]["fracture"].get<double>();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["leanSeconds"] = leanSeconds / runs;
  state.counters["fractureSeconds"] = fractureSeconds / runs;
  state.counters["rawTrianglesPerFragment"] = raw;
  state.counters["leanTrianglesPerFragment"] = lean;
}

void RegisterRows() {
  for (const char* mesh : {"cube", "icosphere", "suzanne_closed", "torus"}) {
    for (int seeds : {100, 500, 2000}) {
      benchmark::RegisterBenchmark((std::string("BM_Lean/") + mesh + "/" + std::to_string(seeds)).c_str(), BM_Lean,
                                   std::string(mesh), seeds)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
}

const int kRegistered = (RegisterRows(), 0);

}  // namespace
