// The fragments' volume against the input's by seed count, through the nodes as
// a host calls them (the nodes pick their own working frame), with shrinking 0.
//
// BM_VolumeBySeedCount fractures the peer kit's meshes with their given seeds
// (100, 500, 2000) and the real meshes of ../shared/meshes with sampled seeds
// (30 to 2000); BM_VolumeByPlacement fractures the kit's monkey head with its
// 2000 seeds in scenes of other units and far from the origin. Counters:
// fragments, openFragments (after welding the split cap faces back by
// position, as the tool does), volumeError = (sum of fragment volumes - input
// volume) / input volume, and workingCell, the typical cell side in the
// fracture's working units (core/WorkingFrame.h). Rows whose files are absent
// are skipped. The sampler's generator runs on across rows, so sampled rows
// depend on the rows run before them (run one with --benchmark_filter to
// repeat it alone).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/HostSession.h"
#include "app/MeshImport.h"
#include "app/MeshModel.h"
#include "app/SeedsFile.h"
#include "core/WorkingFrame.h"

namespace {

const std::filesystem::path kMeshes = KLASTOR_SHARED_MESHES;
const std::filesystem::path kPeerKit = kMeshes.parent_path() / "peers";
constexpr int kThreads = 3;

struct Placement {
  const char* name;
  double scale;
  Vec3d offset;
};

// One fracture: given seeds when there are any, otherwise `count` sampled ones.
void Measure(benchmark::State& state, const std::filesystem::path& meshFile, const std::filesystem::path& seedsFile,
             int count, const Placement& placement) {
  if (!std::filesystem::is_regular_file(meshFile) || (!seedsFile.empty() && !std::filesystem::is_regular_file(seedsFile))) {
    state.SkipWithError("mesh or seeds not available");
    return;
  }
  app::TriangleMesh mesh = app::ImportMesh(meshFile).mesh;
  for (Vec3d& p : mesh.points) p = p * placement.scale + placement.offset;
  std::vector<Vec3d> seeds;
  if (!seedsFile.empty()) {
    seeds = app::ReadSeedsFile(seedsFile);
    for (Vec3d& p : seeds) p = p * placement.scale + placement.offset;
  }
  const double volume = app::SignedVolume(mesh);
  app::HostSession session(KLASTOR_MODULE_PATH);
  session.SetThreads(kThreads);
  int fragments = 0, open = 0;
  double volumeSum = 0.0, workingCell = 0.0;
  for (auto _ : state) {
    app::FractureOutcome outcome = seeds.empty() ? session.FractureSampled(mesh, count, 0.0, {})
                                                 : session.FractureSeeded(mesh, seeds, 0.0, {});
    fragments = open = 0;
    volumeSum = 0.0;
    for (app::SceneFragment& raw : outcome.fragments) {
      const app::TriangleMesh fragment = app::WeldedFragment(std::move(raw)).mesh;
      ++fragments;
      open += app::IsClosed(fragment) ? 0 : 1;
      volumeSum += app::SignedVolume(fragment);
    }
    const app::Box meshBox = app::ComputeBox(mesh.points), seedBox = app::ComputeBox(outcome.seeds);
    const int n = static_cast<int>(outcome.seeds.size());
    const WorkingFrame frame = ChooseFractureFrame(meshBox.min, meshBox.max, seedBox.min, seedBox.max, n);
    const double spread = n >= 2 ? std::min(Length(meshBox.Size()), Length(seedBox.Size())) : Length(meshBox.Size());
    workingCell = spread * frame.scale / std::cbrt(std::max(1, n));
    state.counters["seeds"] = n;
    session.TakeMessages();
  }
  state.SetLabel(meshFile.stem().string() + " " + placement.name);
  state.counters["fragments"] = fragments;
  state.counters["openFragments"] = open;
  state.counters["volumeError"] = (volumeSum - volume) / volume;
  state.counters["workingCell"] = workingCell;
}

const Placement kAsGiven{"x1", 1.0, {}};

struct Registrations {
  Registrations() {
    for (const char* mesh : {"cube", "icosphere", "suzanne_closed", "torus"}) {
      for (const int count : {100, 500, 2000}) {
        const std::string name = std::string("BM_VolumeBySeedCount/") + mesh + "/" + std::to_string(count);
        benchmark::RegisterBenchmark(name.c_str(), [mesh, count](benchmark::State& state) {
          Measure(state, kPeerKit / "meshes" / (std::string(mesh) + ".obj"),
                  kPeerKit / "seeds" / (std::string(mesh) + "_" + std::to_string(count) + ".txt"), count, kAsGiven);
        })->Unit(benchmark::kMillisecond)->Iterations(1);
      }
    }
    for (const char* mesh : {"cgal_elephant.off", "netgen_hinge.stl", "prusaslicer_cylinder.stl"}) {
      for (const int count : {30, 100, 300, 1000, 2000}) {
        const std::string name = std::string("BM_VolumeBySeedCount/") + mesh + "/" + std::to_string(count);
        benchmark::RegisterBenchmark(name.c_str(), [mesh, count](benchmark::State& state) {
          Measure(state, kMeshes / mesh, {}, count, kAsGiven);
        })->Unit(benchmark::kMillisecond)->Iterations(1);
      }
    }
    static const Placement placements[] = {
        {"x1e-3", 1e-3, {}}, {"x1", 1.0, {}}, {"x1e4", 1e4, {}}, {"moved 1e5", 1.0, {1e5, -1e5, 1e5}}};
    for (const Placement& placement : placements) {
      const std::string name = std::string("BM_VolumeByPlacement/") + placement.name;
      benchmark::RegisterBenchmark(name.c_str(), [&placement](benchmark::State& state) {
        Measure(state, kPeerKit / "meshes" / "suzanne_closed.obj", kPeerKit / "seeds" / "suzanne_closed_2000.txt", 2000,
                placement);
      })->Unit(benchmark::kMillisecond)->Iterations(1);
    }
  }
} registrations;

}  // namespace
