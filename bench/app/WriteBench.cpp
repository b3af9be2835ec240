// Time and memory of writing fragment files, per format.
//
// The fragments are copies of a 320-triangle rock cut flat by two planes (its
// points beyond them moved onto them along their rays, those faces flagged as
// caps, as a cell's cuts are), spread over a grid: 10,000 of them make 3.2M
// triangles, the size of a large run.
// BM_WriteFragments is the tool's streamed path (WriteFragments into a
// temporary directory) on one thread and on every core.
// Counters: MB/s of file written, the file's size, and the process's peak
// resident memory (run one benchmark per process for a clean peak).
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/AtomicFile.h"
#include "app/DemoMesh.h"
#include "app/Writers.h"

namespace {

using bench_support::PeakRssMB;
using bench_support::TempDir;

std::vector<app::Fragment> MakeFragments(int count) {
  app::TriangleMesh rock = app::MakeRockMesh(2);
  for (Vec3d& p : rock.points) {
    const double toTop = p.z > 0.3 ? 0.3 / p.z : 1.0, toSide = p.x > 0.5 ? 0.5 / p.x : 1.0;
    if (toTop >= 1.0 && toSide >= 1.0) continue;
    p = p * std::min(toTop, toSide);
    if (toTop < toSide) p.z = 0.3;
    else p.x = 0.5;
  }
  std::vector<uint8_t> capFlags;
  for (const auto& t : rock.triangles) {
    bool top = true, side = true;
    for (const int c : t) {
      top = top && rock.points[static_cast<size_t>(c)].z == 0.3;
      side = side && rock.points[static_cast<size_t>(c)].x == 0.5;
    }
    capFlags.push_back(top || side ? 1 : 0);
  }
  std::vector<app::Fragment> fragments(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    app::Fragment& fragment = fragments[static_cast<size_t>(k)];
    fragment.seedIndex = k;
    fragment.mesh = rock;
    const Vec3d offset{2.5 * (k % 100), 2.5 * (k / 100 % 100), 2.5 * (k / 10000)};
    for (Vec3d& p : fragment.mesh.points) p = p + offset;
    fragment.capFlags = capFlags;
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
