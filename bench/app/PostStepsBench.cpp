// The time the post steps add to a fracture of the peer kit, and the triangles
// per fragment beside the peer's.
//
// Each row fractures one kit mesh with one of its seed files once (as the tool
// does: working units, fragments welded and mapped back), then times a step
// over all fragments: 0 the tool's default post step (island split and mass
// properties) on every core, 1 the same with hulls (--hulls), 2 that on one
// thread, 3 island split alone, 4 mass properties alone, 5 hulls alone (one
// thread each). Counters: the fragments before and after the split, triangles
// per fragment, the step's seconds as a share of the fracture node's (which
// ran on every core), and a hash of the result (fragments, physics, hulls).
// When blender is on the PATH, the peer's Cell Fracture (island split on) runs
// once per mesh for the 100 and 500 seed files (2000 takes it up to a minute)
// and its fragments and triangles per fragment are shown beside ours.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "bench/ResultHash.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "app/HostSession.h"
#include "app/MeshImport.h"
#include "app/PostSteps.h"
#include "app/SeedsFile.h"
#include "post/ConvexHull.h"

namespace {

const std::filesystem::path kPeerKit = std::filesystem::path(KLASTOR_SHARED_MESHES).parent_path() / "peers";
const char* const kMeshes[] = {"cube", "icosphere", "suzanne_closed", "torus"};
const int kSeedCounts[] = {100, 500, 2000};

struct Fractured {
  bool ok = false;
  std::vector<app::Fragment> fragments;
  double fractureSeconds = 0.0;
  double peerFragments = 0.0, peerTriangles = 0.0;  // 0 without the peer
};

// The peer's fragments and triangles from its one-line summary, or zeros.
void RunPeer(const std::string& mesh, const std::filesystem::path& seeds, Fractured& result) {
  if (std::system("command -v blender > /dev/null 2>&1") != 0) return;
  bench_support::TempDir dir;
  const std::filesystem::path out = dir.path() / "peer.txt";
  // The peer's temporary files, settings and caches stay in this folder too.
  const std::string here = "'" + dir.path().string() + "'";
  const std::string command = "TMPDIR=" + here + " HOME=" + here + " XDG_CONFIG_HOME=" + here + " XDG_CACHE_HOME=" + here +
                              " '" + (kPeerKit / "blender" / "run.sh").string() + "' " + mesh + " '" + seeds.string() +
                              "' > '" + out.string() + "' 2>&1";
  if (std::system(command.c_str()) != 0) return;
  std::FILE* file = std::fopen(out.c_str(), "r");
  if (!file) return;
  char line[512] = {};
  if (std::fgets(line, sizeof line, file)) {
    const char* fragments = std::strstr(line, "fragments=");
    const char* tris = std::strstr(line, "tris=");
    if (fragments && tris) {
      result.peerFragments = std::atof(fragments + 10);
      result.peerTriangles = std::atof(tris + 5);
    }
  }
  std::fclose(file);
}

const Fractured& FractureOnce(int meshIndex, int seedIndex) {
  static std::map<std::pair<int, int>, Fractured> cache;
  const auto key = std::make_pair(meshIndex, seedIndex);
  if (const auto found = cache.find(key); found != cache.end()) return found->second;
  Fractured& result = cache[key];
  const std::string mesh = kMeshes[meshIndex];
  const std::filesystem::path input = kPeerKit / "meshes" / (mesh + ".obj");
  const std::filesystem::path seedsFile =
      kPeerKit / "seeds" / (mesh + "_" + std::to_string(kSeedCounts[seedIndex]) + ".txt");
  if (!std::filesystem::is_regular_file(input) || !std::filesystem::is_regular_file(seedsFile)) return result;
  const app::TriangleMesh original = app::ImportMesh(input).mesh;
  const std::vector<Vec3d> seeds = app::ReadSeedsFile(seedsFile);
  {
    app::HostSession session(KLASTOR_MODULE_PATH);
    app::FractureOutcome outcome = session.FractureSeeded(original, seeds, 0.0, {});
    result.fractureSeconds = outcome.fractureSeconds;
    for (app::SceneFragment& raw : outcome.fragments) {
      app::Fragment fragment = app::WeldedFragment(std::move(raw));
      if (!fragment.mesh.triangles.empty()) result.fragments.push_back(std::move(fragment));
    }
  }
  if (kSeedCounts[seedIndex] <= 500) RunPeer(mesh, seedsFile, result);
  result.ok = true;
  return result;
}

void AddFragments(ResultHash& hash, const std::vector<app::Fragment>& fragments) {
  for (const app::Fragment& f : fragments) {
    hash.AddBytes(f.mesh.points.data(), f.mesh.points.size());
    hash.AddBytes(f.mesh.triangles.data(), f.mesh.triangles.size());
    if (f.physics) hash.AddBytes(&f.physics->inertia, 1);
  }
}

// range(0): mesh, range(1): seed file, range(2): step (see the top).
void BM_PostSteps(benchmark::State& state) {
  const Fractured& fractured = FractureOnce(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!fractured.ok) {
    state.SkipWithError("no peer kit");
    return;
  }
  const int step = static_cast<int>(state.range(2));
  app::PostOptions options;
  options.hulls = step == 1 || step == 2;
  size_t after = 0, triangles = 0;
  ResultHash hash;
  double seconds = 0.0;
  for (auto _ : state) {
    hash = ResultHash();
    std::vector<app::Fragment> input = fractured.fragments;  // copied outside the timed part
    const auto start = std::chrono::steady_clock::now();
    if (step <= 2) {
      const app::PostResult result = app::RunPostSteps(std::move(input), options, step == 2 ? 1 : 0);
      state.PauseTiming();
      AddFragments(hash, result.fragments);
      for (const app::TriangleMesh& hull : result.hulls) hash.AddBytes(hull.points.data(), hull.points.size());
      after = result.fragments.size();
      state.ResumeTiming();
    } else if (step == 3) {
      std::vector<app::Fragment> split;
      for (app::Fragment& f : input) {
        for (app::Fragment& piece : app::SplitFragmentIslands(std::move(f))) split.push_back(std::move(piece));
      }
      benchmark::DoNotOptimize(split.data());
      after = split.size();
      AddFragments(hash, split);
    } else {
      for (const app::Fragment& f : input) {
        const post::MeshSpan view{f.mesh.points, f.mesh.triangles};
        if (step == 4) {
          const post::MassProperties m = post::ComputeMassProperties(view, 1.0);
          hash.AddBytes(&m.inertia, 1);
        } else {
          const post::OwnedMesh hull = post::ComputeConvexHull(f.mesh.points);
          hash.AddBytes(hull.points.data(), hull.points.size());
        }
      }
      after = input.size();
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  for (const app::Fragment& f : fractured.fragments) triangles += f.mesh.triangles.size();
  const char* const steps[] = {"default, every core", "with hulls, every core", "with hulls, one thread",
                               "island split",        "mass properties",        "hulls"};
  state.SetLabel(std::string(kMeshes[state.range(0)]) + " " + std::to_string(kSeedCounts[state.range(1)]) + " seeds, " +
                 steps[step] + ", " + hash.Label("hash="));
  state.counters["fragmentsBefore"] = static_cast<double>(fractured.fragments.size());
  state.counters["fragmentsAfter"] = static_cast<double>(after);
  state.counters["trianglesPerFragment"] = static_cast<double>(triangles) / static_cast<double>(after);
  state.counters["shareOfFracture"] = seconds / static_cast<double>(state.iterations()) / fractured.fractureSeconds;
  if (fractured.peerFragments > 0) {
    state.counters["peerFragments"] = fractured.peerFragments;
    state.counters["peerTrianglesPerFragment"] = fractured.peerTriangles / fractured.peerFragments;
  }
}

void PostStepRows(benchmark::internal::Benchmark* b) {
  for (int mesh = 0; mesh < 4; ++mesh) {
    for (int seeds = 0; seeds < 3; ++seeds) {
      for (int step = 0; step < 6; ++step) b->Args({mesh, seeds, step});
    }
  }
}

BENCHMARK(BM_PostSteps)->Apply(PostStepRows)->Unit(benchmark::kMillisecond)->MinTime(0.2);

}  // namespace
