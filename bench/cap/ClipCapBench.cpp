// The cap stage of one clip whose rim stays small while the mesh grows: an
// icosphere of 5k to 1.3M triangles cut a little below its pole, the rim's radius
// held at about ten edge lengths (some 60 rim points at every size). The time is
// the clip's own cap seconds (FractureStageTimes::cap), so a cap that still
// sweeps the whole mesh shows up as a time growing with the triangle count.
#include <benchmark/benchmark.h>

#include <cmath>

#include "TestMeshes.h"
#include "core/List.h"
#include "core/ScratchArena.h"
#include "fracture/Fracture.h"

namespace {

void CapOfSmallRim(benchmark::State& state) {
  const int subdivisions = static_cast<int>(state.range(0));
  const double radius = 5.0;
  const fracture_test::TriMesh mesh = fracture_test::Icosphere(MPoint(0, 0, 0), radius, subdivisions);
  // An icosahedron's edge is about 1.05 radii; every subdivision halves it.
  const double rimRadius = 10.0 * 1.05 * radius / std::ldexp(1.0, subdivisions);
  const double height = std::sqrt(radius * radius - rimRadius * rimRadius);
  MPlane plane;
  plane.setPlane(0.0, 0.0, 1.0, -height);  // keeps z <= height

  ScratchArena::Open(1 << 30);
  double capSeconds = 0.0;
  for (auto _ : state) {
    ScratchArena::Reset();
    MPointArray points = mesh.points;
    MIntArray triangles = mesh.triangles;
    ArenaList<uint8_t> flags(1 << 16);
    flags.SetNum(static_cast<int32_t>(triangles.length() / 3));
    for (uint8_t& flag : flags) flag = 0;
    FractureStageTimes times;
    ClipMeshByPlane(points, triangles, flags, plane, &times);
    state.SetIterationTime(times.cap);
    capSeconds += times.cap;
  }
  ScratchArena::Close();
  state.counters["triangles"] = static_cast<double>(mesh.triangles.length() / 3);
  state.counters["capUs"] = 1e6 * capSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(CapOfSmallRim)->DenseRange(4, 8, 2)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace
