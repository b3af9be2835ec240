// Tetrahedralization of uniform random seeds in a cube of side 100, against
// CGAL's Delaunay_triangulation_3 inserting the same points one by one in the
// same run. Reports our time, CGAL's time and their ratio for the default
// (adaptive) point location; the indexed location from the first seed and the
// literal walk from record 0 are measured on the smaller sizes to show what each
// costs. The label fingerprints the whole record list (a hash of every record),
// so that a speed change can be checked to leave every record as it was.
#include <benchmark/benchmark.h>

#include <CGAL/Delaunay_triangulation_3.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "bench/ResultHash.h"
#include "delaunay/Delaunay.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Cgal = CGAL::Delaunay_triangulation_3<Kernel>;
using Clock = std::chrono::steady_clock;

List<Vec3d> UniformCube(int count) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> u(0.0, 100.0);
  List<Vec3d> points(count);
  for (int i = 0; i < count; ++i) {
    const double x = u(rng), y = u(rng), z = u(rng);
    points.Append(Vec3d(x, y, z));
  }
  return points;
}

// A hash of the twenty int32 of every record.
std::string RecordsHash(const List<Tetrahedron>& tets) {
  ResultHash hash;
  for (const Tetrahedron& t : tets) {
    int32_t words[20];
    std::memcpy(words, &t, sizeof(words));
    for (const int32_t w : words) hash.AddWord(static_cast<uint32_t>(w));
  }
  return hash.Label("hash=");
}

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void RunOurs(benchmark::State& state, PointLocation location) {
  const List<Vec3d> seeds = UniformCube(static_cast<int>(state.range(0)));
  double ours = 0.0, cgal = 0.0;
  TetrahedralizeStats stats;
  int64_t records = 0;
  std::string hash;
  // A run of a few milliseconds measured first thing in a process meets a cold
  // processor (clock still ramping up, heap pages not yet touched) and would
  // be charged for it, while CGAL runs warm right after; small inputs are run
  // once untimed, both ways, first.
  if (seeds.num <= 10000) {
    List<Vec3d> points = seeds;
    List<Tetrahedron> tets;
    Tetrahedralize(points, tets, nullptr, location);
    Cgal triangulation;
    for (const Vec3d& p : seeds) triangulation.insert(Kernel::Point_3(p.x, p.y, p.z));
    benchmark::DoNotOptimize(triangulation.number_of_cells());
  }
  for (auto _ : state) {
    List<Vec3d> points = seeds;
    List<Tetrahedron> tets;
    const auto start = Clock::now();
    Tetrahedralize(points, tets, &stats, location);
    const double elapsed = Seconds(start);
    ours += elapsed;
    records = tets.num;
    hash = RecordsHash(tets);
    state.SetIterationTime(elapsed);

    const auto cgalStart = Clock::now();
    Cgal triangulation;
    for (const Vec3d& p : seeds) triangulation.insert(Kernel::Point_3(p.x, p.y, p.z));
    benchmark::DoNotOptimize(triangulation.number_of_cells());
    cgal += Seconds(cgalStart);
  }
  state.counters["ours_s"] = benchmark::Counter(ours, benchmark::Counter::kAvgIterations);
  state.counters["cgal_s"] = benchmark::Counter(cgal, benchmark::Counter::kAvgIterations);
  state.counters["ours/cgal"] = ours / cgal;
  state.counters["us_per_seed"] = ours / static_cast<double>(state.iterations()) / state.range(0) * 1e6;
  state.counters["records"] = static_cast<double>(records);
  state.SetLabel(hash);
  state.counters["literal_locations"] = stats.literalLocations;
  state.counters["seeds_before_index"] = stats.seedsBeforeIndex;
  state.counters["record_MiB"] = static_cast<double>(records) * sizeof(Tetrahedron) / (1024.0 * 1024.0);
}

void BM_Tetrahedralize(benchmark::State& state) { RunOurs(state, PointLocation::kAdaptive); }
void BM_TetrahedralizeIndexed(benchmark::State& state) { RunOurs(state, PointLocation::kIndexed); }
void BM_TetrahedralizeLiteralWalk(benchmark::State& state) { RunOurs(state, PointLocation::kLiteralWalk); }

// A single run of a few milliseconds on a shared machine varies by a third
// from run to run; the small sizes are repeated (both sides, alternately) so
// that their ratio holds still.
int IterationsFor(int64_t seeds) { return seeds <= 1000 ? 20 : seeds <= 10000 ? 5 : 1; }

void Register(const char* name, void (*run)(benchmark::State&), std::initializer_list<int64_t> sizes) {
  for (const int64_t seeds : sizes) {
    benchmark::RegisterBenchmark(name, run)
        ->Arg(seeds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(IterationsFor(seeds));
  }
}

const bool kRegistered = [] {
  Register("BM_Tetrahedralize", BM_Tetrahedralize, {1000, 10000, 100000, 300000, 1000000});
  Register("BM_TetrahedralizeIndexed", BM_TetrahedralizeIndexed, {1000, 10000, 100000});
  Register("BM_TetrahedralizeLiteralWalk", BM_TetrahedralizeLiteralWalk, {1000, 10000, 100000});
  return true;
}();

}  // namespace
