// Time and memory of writing fragment files, per format.
//
// The fragments are copies of a 320-triangle rock with a cap band, spread
// over a grid: 10,000 of them make 3.2M triangles, the size of a large run.
// BM_WriteFragments is the tool's streamed path (WriteFragments into a
// temporary directory) on one thread and on every core.
// Counters: MB/s of file written, the file's size, and the process's peak
// resident memory (run one benchmark per process for a clean peak).
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <cstdlib>
#include <filesystem>

#include "app/AtomicFile.h"
#include "app/DemoMesh.h"
#include "app/Writers.h"

namespace {

using bench_support::PeakRssMB;
using bench_support::TempDir;

std::vector<app::Fragment> MakeFragments(int count) {
  const app::TriangleMesh rock = app::MakeRockMesh(2);
  std::vector<app::Fragment> fragments(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    app::Fragment& fragment = fragments[static_cast<size_t>(k)];
    fragment.seedIndex = k;
    fragment.mesh = rock;
    const Vec3d offset{2.5 * (k % 100), 2.5 * (k / 100 % 100), 2.5 * (k / 10000)};
    for (Vec3d& p : fragment.mesh.points) p = p + offset;
    for (const auto& t : rock.triangles) fragment.capFlags.push_back(rock.points[t[0]].z > 0.3 ? 1 : 0);
  }
  return fragments;
}

void Report(benchmark::State& state, const std::filesystem::path& file) {
  const double bytes = static_cast<double>(std::filesystem::file_size(file));
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["fileMB"] = bytes / 1e6;
  state.counters["peakRssMB"] = PeakRssMB();
}

const app::OutputFormat kFormats[] = {app::OutputFormat::kObj, app::OutputFormat::kGlb, app::OutputFormat::kPly,
                                      app::OutputFormat::kStl};

// range(0): format index (obj, glb, ply, stl); range(1): fragments; range(2):
// threads (0: every core).
void BM_WriteFragments(benchmark::State& state) {
  const app::OutputFormat format = kFormats[state.range(0)];
  const std::vector<app::Fragment> fragments = MakeFragments(static_cast<int>(state.range(1)));
  TempDir dir;
  const std::filesystem::path file = dir.path() / (std::string("fragments.") + app::FormatExtension(format));
  for (auto _ : state) app::WriteFragments(fragments, format, file, false, static_cast<int>(state.range(2)));
  state.SetLabel(app::FormatExtension(format));
  Report(state, file);
}

BENCHMARK(BM_WriteFragments)->ArgsProduct({{0, 1, 2, 3}, {1000, 10000}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
