// TriangulateCap on regular and irregular rims of growing size, on a batch of
// caps of the sizes a fracture makes, and on the regular rims with the store's
// literal scans (point location by scanning every triangle, quadratic in the
// rim's point count) against its walk and indexes.
// On the irregular rims the parity vote, whose bands hold the long segments of
// the random radii, grows faster than the rest.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "cap/Cap.h"
#include "core/List.h"
#include "core/ScratchArena.h"
#include "core/Vec.h"

namespace {

std::vector<Vec2f> RegularRim(int n) {
  // Circumradius chosen so that rim edges stay about one unit long.
  const double radius = n / (2.0 * 3.14159265358979323846);
  std::vector<Vec2f> rim;
  for (int i = 0; i < n; ++i) {
    const double angle = 2.0 * 3.14159265358979323846 * i / n;
    rim.emplace_back(static_cast<float>(radius * std::cos(angle)), static_cast<float>(radius * std::sin(angle)));
  }
  return rim;
}

// Star-shaped rim with random radii between 0.6 and 1 of the regular one's.
std::vector<Vec2f> RandomRim(int n) {
  std::mt19937 random(static_cast<unsigned>(n));
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double radius = n / (2.0 * 3.14159265358979323846);
  std::vector<Vec2f> rim;
  for (int i = 0; i < n; ++i) {
    const double angle = 2.0 * 3.14159265358979323846 * (i + 0.5 * unit(random)) / n;
    const double r = radius * (0.6 + 0.4 * unit(random));
    rim.emplace_back(static_cast<float>(r * std::cos(angle)), static_cast<float>(r * std::sin(angle)));
  }
  return rim;
}

void RunCap(benchmark::State& state, const std::vector<Vec2f>& rim, bool literalScans = false) {
  ScratchArena::Open(256 << 20);
  int64_t triangleCount = 0;
  for (auto _ : state) {
    ScratchArena::Reset();
    ArenaList<Vec2f> points(1024);
    ArenaList<int> segments(1024);
    const int n = static_cast<int>(rim.size());
    for (int i = 0; i < n; ++i) {
      points.Append(rim[i]);
      segments.Append(i);
      segments.Append((i + 1) % n);
    }
    ArenaList<int> triangles(1024);
    TriangulateCap(points, segments, triangles, literalScans);
    triangleCount = triangles.num / 3;
    benchmark::DoNotOptimize(triangles.items);
  }
  state.counters["triangles"] = static_cast<double>(triangleCount);
  state.counters["arenaMiB"] = ScratchArena::Used() / double(1 << 20);
  state.SetComplexityN(static_cast<int64_t>(rim.size()));
  ScratchArena::Close();
}

void RegularCap(benchmark::State& state) { RunCap(state, RegularRim(static_cast<int>(state.range(0)))); }
void RandomCap(benchmark::State& state) { RunCap(state, RandomRim(static_cast<int>(state.range(0)))); }

BENCHMARK(RegularCap)->Arg(16)->Arg(128)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(RandomCap)->Arg(16)->Arg(128)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond)->Complexity();

// A batch of caps of the sizes a fracture makes (3 to 87 points, 45 on
// average): the per-cap setup of the store and the vote weighs in here as it
// does in a whole run.
void MixedCaps(benchmark::State& state) {
  std::mt19937 random(45);
  std::vector<std::vector<Vec2f>> rims;
  for (int k = 0; k < 256; ++k) rims.push_back(RandomRim(3 + static_cast<int>(random() % 85)));
  ScratchArena::Open(64 << 20);
  int64_t triangleCount = 0;
  for (auto _ : state) {
    triangleCount = 0;
    for (const std::vector<Vec2f>& rim : rims) {
      ScratchArena::Reset();
      const int n = static_cast<int>(rim.size());
      ArenaList<Vec2f> points(n);
      ArenaList<int> segments(2 * n);
      for (int i = 0; i < n; ++i) {
        points.Append(rim[i]);
        segments.Append(i);
        segments.Append((i + 1) % n);
      }
      ArenaList<int> triangles(3 * n);
      TriangulateCap(points, segments, triangles);
      triangleCount += triangles.num / 3;
      benchmark::DoNotOptimize(triangles.items);
    }
  }
  state.counters["caps"] = static_cast<double>(rims.size());
  state.counters["triangles"] = static_cast<double>(triangleCount);
  ScratchArena::Close();
}
BENCHMARK(MixedCaps)->Unit(benchmark::kMicrosecond);

// Fast against literal on one rim: compare the rows of equal size.
void RegularCapLiteral(benchmark::State& state) { RunCap(state, RegularRim(static_cast<int>(state.range(0))), true); }
BENCHMARK(RegularCap)->Name("RegularCapFast")->RangeMultiplier(4)->Range(16, 4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(RegularCapLiteral)->RangeMultiplier(4)->Range(16, 4096)->Unit(benchmark::kMicrosecond);

}  // namespace
