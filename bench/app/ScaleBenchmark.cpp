// The fracture's quality and speed across the mesh's size in the scene: the
// nodes map every mesh into their own working frame (core/WorkingFrame.h), so
// the counters should not depend on the size.
//
// The demo rock is scaled to a given box diagonal and fractured with the
// sampler's seeds in the plug-in, straight through the host session, then
// welded and sealed as the tool does. Counters: fragments, fragments that are
// not closed, and the relative gap between the fragments' volume sum and the
// rock's. cellSize is diagonal / cbrt(seeds) in scene units. The sampler's
// generator runs on across rows, so rows of one seed count differ by their
// seeds, not by their size.
#include <benchmark/benchmark.h>

#include <cmath>

#include "app/DemoMesh.h"
#include "app/HostSession.h"
#include "app/MeshModel.h"

namespace {

void BM_FractureRockAtScale(benchmark::State& state) {
  const double diagonal = std::ldexp(1.0, static_cast<int>(state.range(0)));
  const int seeds = static_cast<int>(state.range(1));
  app::TriangleMesh rock = app::MakeRockMesh();
  const double scale = diagonal / Length(app::ComputeBox(rock.points).Size());
  for (Vec3d& p : rock.points) p = p * scale;
  const double volume = app::SignedVolume(rock);

  app::HostSession session(KLASTOR_MODULE_PATH);
  int fragments = 0, open = 0;
  double volumeSum = 0.0;
  for (auto _ : state) {
    app::FractureOutcome outcome = session.FractureSampled(rock, seeds, 0.0, {});
    fragments = open = 0;
    volumeSum = 0.0;
    for (app::SceneFragment& raw : outcome.fragments) {
      const app::TriangleMesh mesh = app::WeldedFragment(std::move(raw)).mesh;
      ++fragments;
      open += app::IsClosed(mesh) ? 0 : 1;
      volumeSum += app::SignedVolume(mesh);
    }
    session.TakeMessages();
  }
  state.counters["diagonal"] = diagonal;
  state.counters["cellSize"] = diagonal / std::cbrt(seeds);
  state.counters["fragments"] = fragments;
  state.counters["openFragments"] = open;
  state.counters["volumeError"] = std::fabs(volumeSum - volume) / volume;
}

// Diagonal 2^1 .. 2^8 units, 20 to 800 seeds.
BENCHMARK(BM_FractureRockAtScale)
    ->ArgsProduct({benchmark::CreateDenseRange(1, 8, 1), {20, 50, 200, 800}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
