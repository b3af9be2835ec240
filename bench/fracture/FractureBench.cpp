// Fracture speed: whole fractures of a 20k-triangle icosphere by 100 and 1000
// seeds and of a 200k-triangle torus by 100 seeds, with the time split between
// the stages, plus single clips (a small cut of a large mesh by the local and
// the whole-mesh steps), the weld search against the all-pairs loop and the
// weld of a patch finer than its distance; and the closure of the fragments of
// the end-to-end test meshes and of grid seeds.
//
// Labels: a hash of every emitted fragment (points, triangles, cap faces and
// their normals), which a change meant to keep the results must leave as it is.
// Counters: fragments/s, and the share of the run spent in each stage (split,
// cap, weld, seal, discard, cell planes, mesh reading, emission). The arena capacity is
// an argument: the default 16 MiB and a large one, since a 200k-triangle mesh
// does not fit the default per seed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "TestMeshes.h"
#include "bench/ResultHash.h"
#include "core/ScratchArena.h"
#include "delaunay/Delaunay.h"
#include "fracture/ClipSteps.h"
#include "fracture/Fracture.h"
#include "fracture/Weld.h"
#include "headless/Scene.h"

namespace {

using fracture_test::TriMesh;

constexpr int32_t kLargeArena = 512 * 1024 * 1024;

// A hash of every fragment in the scene in creation order: its name, points,
// polygons, split-off cap faces and their face-vertex normals. Two runs that emit
// the same fragments print the same label; a change in any bit shows.
std::string FragmentHash() {
  ResultHash hash;
  for (const auto& shape : headless::Scene::Instance().MeshShapes()) {
    if (!shape->parent || shape->parent->name.rfind("seed", 0) != 0) continue;
    const headless::MeshGeometry& g = *shape->geometry;
    hash.AddBytes(shape->parent->name.data(), shape->parent->name.size());
    for (const MPoint& p : g.points) {
      const double xyz[3] = {p.x, p.y, p.z};
      hash.AddBytes(xyz, 3);
    }
    hash.AddBytes(g.polygonCounts.data(), g.polygonCounts.size());
    hash.AddBytes(g.polygonConnects.data(), g.polygonConnects.size());
    hash.AddBytes(g.ExtractedFaces().data(), g.ExtractedFaces().size());
    for (const int face : g.ExtractedFaces()) {
      for (int corner = 0; corner < g.PolygonSize(face); ++corner) {
        const auto normal = g.FaceVertexNormal(face, g.PolygonVertex(face, corner));
        const double xyz[3] = {normal ? normal->x : 0.0, normal ? normal->y : 0.0, normal ? normal->z : 0.0};
        hash.AddBytes(xyz, 3);
      }
    }
  }
  return hash.Label("hash ");
}

// One zero cap marker per triangle, in one arena block as the driver makes them.
ArenaList<uint8_t> NoCapMarkers(const MIntArray& triangleVertices) {
  const int32_t count = static_cast<int32_t>(triangleVertices.length() / 3);
  ArenaList<uint8_t> flags(count);
  flags.SetNum(count);
  for (int32_t t = 0; t < count; ++t) flags[t] = 0;
  return flags;
}

const TriMesh& Sphere20k() {
  static const TriMesh mesh = fracture_test::Icosphere(MPoint(0, 0, 0), 5, 5);  // 20480 triangles
  return mesh;
}

const TriMesh& Torus200k() {
  static const TriMesh mesh = fracture_test::Torus(4, 1.5, 500, 200);  // 200000 triangles
  return mesh;
}

// Uniform random points in the ball of the sphere, or in the torus tube.
std::vector<Vec3d> Seeds(bool torus, int count) {
  std::mt19937 random(12345);
  std::uniform_real_distribution<double> box(-5.5, 5.5);
  std::vector<Vec3d> seeds;
  while (static_cast<int>(seeds.size()) < count) {
    const Vec3d p(box(random), box(random), torus ? box(random) * 0.3 : box(random));
    const double ring = std::sqrt(p.x * p.x + p.y * p.y) - 4.0;
    const bool inside = torus ? ring * ring + p.z * p.z < 1.4 * 1.4 : Length(p) < 4.9;
    if (inside) seeds.push_back(p);
  }
  return seeds;
}

void Fracture(benchmark::State& state, const TriMesh& mesh, bool torus) {
  const int seedCount = static_cast<int>(state.range(0));
  const int32_t arena = static_cast<int32_t>(state.range(1));
  List<Vec3d> points;
  for (const Vec3d& s : Seeds(torus, seedCount)) points.Append(s);
  List<Tetrahedron> tetrahedra;
  Tetrahedralize(points, tetrahedra);
  FractureReport last;
  FractureStageTimes sum;
  std::string hash;
  for (auto _ : state) {
    state.PauseTiming();
    headless::Scene::Instance().Clear();
    MFnMesh input(fracture_test::AddToScene("input", mesh));
    ScratchArena::Open(arena);
    state.ResumeTiming();
    last = FractureMesh(points, tetrahedra, 0.0f, input);
    state.PauseTiming();
    ScratchArena::Close();
    hash = FragmentHash();
    sum += last.times;
    state.ResumeTiming();
  }
  headless::Scene::Instance().Clear();
  state.SetLabel(hash);
  const double total =
      sum.split + sum.cap + sum.weld + sum.seal + sum.discard + sum.cellPlanes + sum.readMesh + sum.emit;
  state.counters["fragments"] = last.fragments;
  state.counters["lostToArena"] = last.seedsLostToArena;
  state.counters["clips"] = static_cast<double>(last.clips);
  state.counters["fragments/s"] =
      benchmark::Counter(static_cast<double>(last.fragments) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["split%"] = 100.0 * sum.split / total;
  state.counters["cap%"] = 100.0 * sum.cap / total;
  state.counters["weld%"] = 100.0 * sum.weld / total;
  state.counters["seal%"] = 100.0 * sum.seal / total;
  state.counters["discard%"] = 100.0 * sum.discard / total;
  state.counters["planes%"] = 100.0 * sum.cellPlanes / total;
  state.counters["read%"] = 100.0 * sum.readMesh / total;
  state.counters["emit%"] = 100.0 * sum.emit / total;
}

void BM_FractureSphere20k(benchmark::State& state) { Fracture(state, Sphere20k(), false); }
BENCHMARK(BM_FractureSphere20k)
    ->Args({100, ScratchArena::kDefaultCapacity})
    ->Args({1000, ScratchArena::kDefaultCapacity})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

void BM_FractureTorus200k(benchmark::State& state) { Fracture(state, Torus200k(), true); }
BENCHMARK(BM_FractureTorus200k)
    ->Args({100, ScratchArena::kDefaultCapacity})
    ->Args({100, kLargeArena})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// Fragments in the scene, how many are not closed by position, and their volume.
struct SceneClosure {
  int fragments = 0;
  int open = 0;
  double volume = 0.0;
};

SceneClosure MeasureScene() {
  SceneClosure closure;
  for (const auto& shape : headless::Scene::Instance().MeshShapes()) {
    if (!shape->parent || shape->parent->name.rfind("seed", 0) != 0) continue;
    const MPointArray p = fracture_test::ToPointArray(shape->geometry->points);
    const MIntArray t = fracture_test::ToIntArray(shape->geometry->polygonConnects);
    ++closure.fragments;
    closure.open += fracture_test::ClosedByPosition(p, t).empty() ? 0 : 1;
    closure.volume += fracture_test::Volume(p, t);
  }
  return closure;
}

// What a closure row measures of its fracture.
struct ClosureRun {
  FractureReport report;
  SceneClosure closure;
  std::string hash;
};

// Fractures the mesh into a fresh scene on every iteration (timed), then measures
// and hashes the fragments (not timed); the label is the hash.
ClosureRun FractureAndMeasure(benchmark::State& state, const TriMesh& mesh, const List<Vec3d>& points,
                              const List<Tetrahedron>& tetrahedra, const FractureSettings& settings) {
  ClosureRun run;
  for (auto _ : state) {
    headless::Scene::Instance().Clear();
    MFnMesh input(fracture_test::AddToScene("input", mesh));
    ScratchArena::Open(ScratchArena::kDefaultCapacity);
    run.report = FractureMesh(points, tetrahedra, 0.0f, input, settings);
    ScratchArena::Close();
    state.PauseTiming();
    run.closure = MeasureScene();
    run.hash = FragmentHash();
    state.ResumeTiming();
  }
  headless::Scene::Instance().Clear();
  state.SetLabel(run.hash);
  return run;
}

// Closure of the fragments: the four end-to-end test meshes (about 10 units
// across) by 10 to 300 random interior seeds at shrinking 0. Counters: fragments,
// fragments not closed by position, and the relative volume error of their sum.
void BM_FragmentClosure(benchmark::State& state) {
  const TriMesh meshes[4] = {fracture_test::Box(MPoint(-5, -5, -5), MPoint(5, 5, 5)),
                             fracture_test::Icosphere(MPoint(0.2, -0.1, 0.3), 5, 2),
                             fracture_test::Torus(4, 1.5, 24, 12), fracture_test::LPrism(4)};
  const double spacing[4][4] = {{1.0, 1.0, 0.8, 0.5}, {1.0, 1.0, 0.8, 0.5}, {0.8, 0.6, 0.4, 0.3}, {1.0, 0.8, 0.6, 0.4}};
  const int which = static_cast<int>(state.range(0));
  const int row = static_cast<int>(state.range(1));
  const int counts[4] = {10, 30, 100, 300};
  const TriMesh& mesh = meshes[which];
  List<Vec3d> points;
  for (const Vec3d& s : fracture_test::InteriorSeeds(mesh, counts[row], spacing[which][row], 100 + row)) {
    points.Append(s);
  }
  List<Tetrahedron> tetrahedra;
  Tetrahedralize(points, tetrahedra);
  const SceneClosure closure = FractureAndMeasure(state, mesh, points, tetrahedra, FractureSettings()).closure;
  const double inputVolume = fracture_test::Volume(mesh.points, mesh.triangles);
  state.counters["seeds"] = counts[row];
  state.counters["fragments"] = closure.fragments;
  state.counters["open"] = closure.open;
  state.counters["volumeError"] = std::fabs(closure.volume - inputVolume) / inputVolume;
}
// Mesh 0 cube, 1 icosphere, 2 torus, 3 L-shaped prism; seed rows 10, 30, 100, 300.
BENCHMARK(BM_FragmentClosure)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2, 3}})
    ->ArgNames({"mesh", "seedRow"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Regular grids of n^3 seeds (co-spherical octets everywhere, where the flips
// stop short of Delaunay) spanning a cube 10 units across and a 1280-triangle
// sphere of radius 5, with the check for missed neighbours (check 1) and with
// the Delaunay planes alone (check 0, the fragments as the tetrahedralization
// gives them). Counters: fragments, open ones, the signed relative volume error
// of their sum (positive where fragments overlap), the cells cut further and
// the planes that added.
void BM_GridClosure(benchmark::State& state) {
  const bool sphere = state.range(0) == 1;
  const int n = static_cast<int>(state.range(1));
  const bool check = state.range(2) == 1;
  const TriMesh mesh = sphere ? fracture_test::Icosphere(MPoint(0, 0, 0), 5, 3)
                              : fracture_test::Box(MPoint(-5, -5, -5), MPoint(5, 5, 5));
  // Grid points at the centres of n^3 equal boxes of the mesh's bounding cube;
  // the sphere's outermost ones lie outside it and cut only its surface.
  const double spacing = 10.0 / n;
  List<Vec3d> points;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < n; ++k) points.Append(Vec3d(i + 0.5, j + 0.5, k + 0.5) * spacing - Vec3d(5, 5, 5));
    }
  }
  List<Tetrahedron> tetrahedra;
  TetrahedralizeStats stats;
  Tetrahedralize(points, tetrahedra, &stats);
  FractureSettings settings;
  settings.delaunayPlanesOnly = !check;
  const ClosureRun run = FractureAndMeasure(state, mesh, points, tetrahedra, settings);
  const SceneClosure& closure = run.closure;
  const FractureReport& report = run.report;
  const double inputVolume = fracture_test::Volume(mesh.points, mesh.triangles);
  state.counters["seeds"] = n * n * n;
  state.counters["flipBoundHits"] = stats.flipBoundHits;
  state.counters["fragments"] = closure.fragments;
  state.counters["open"] = closure.open;
  state.counters["volumeError"] = (closure.volume - inputVolume) / inputVolume;
  state.counters["cellsCutFurther"] = report.cellsMissingNeighbours;
  state.counters["addedPlanes"] = static_cast<double>(report.missedNeighbourPlanes);
}
// Mesh 0 cube, 1 sphere; grid side; check 1 with the check for missed neighbours, 0 without.
BENCHMARK(BM_GridClosure)
    ->ArgsProduct({{0, 1}, {3, 4, 6, 8}, {1, 0}})
    ->ArgNames({"mesh", "n", "check"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// One clip of the 20k sphere through its middle: split, cap, discard, weld, seal.
void BM_ClipSphere20k(benchmark::State& state) {
  const TriMesh& mesh = Sphere20k();
  MPlane plane;
  const double s = 1.0 / std::sqrt(3.0);
  plane.setPlane(s, s, s, -0.3);
  FractureStageTimes times;
  ScratchArena::Open(ScratchArena::kDefaultCapacity);
  for (auto _ : state) {
    state.PauseTiming();
    ScratchArena::Reset();
    MPointArray points = mesh.points;
    MIntArray triangles = mesh.triangles;
    ArenaList<uint8_t> flags = NoCapMarkers(triangles);
    state.ResumeTiming();
    if (!ClipMeshByPlane(points, triangles, flags, plane, &times)) state.SkipWithError("the clip left nothing");
  }
  ScratchArena::Close();
  const double total = times.split + times.cap + times.discard + times.weld + times.seal;
  state.counters["split%"] = 100.0 * times.split / total;
  state.counters["cap%"] = 100.0 * times.cap / total;
  state.counters["discard%"] = 100.0 * times.discard / total;
  state.counters["weld%"] = 100.0 * times.weld / total;
  state.counters["seal%"] = 100.0 * times.seal / total;
}
BENCHMARK(BM_ClipSphere20k)->Unit(benchmark::kMillisecond);

// One clip of the 20k sphere that cuts off a small cap near a pole (a few dozen
// triangles), by the local steps (1) and the whole-mesh ones (0): what is left
// of a clip's price when the cut is small.
void BM_ClipPoleOfSphere20k(benchmark::State& state) {
  const bool local = state.range(0) == 1;
  const TriMesh& mesh = Sphere20k();
  MPlane plane;
  plane.setPlane(0.0, 0.0, 1.0, -4.97);
  ScratchArena::Open(ScratchArena::kDefaultCapacity);
  int32_t triangles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ScratchArena::Reset();
    MPointArray points = mesh.points;
    MIntArray triangleVertices = mesh.triangles;
    ArenaList<uint8_t> flags = NoCapMarkers(triangleVertices);
    state.ResumeTiming();
    const bool left = local ? ClipMeshByPlane(points, triangleVertices, flags, plane)
                            : ClipMeshByPlaneLiteral(points, triangleVertices, flags, plane);
    if (!left) state.SkipWithError("the clip left nothing");
    triangles = static_cast<int32_t>(triangleVertices.length() / 3);
  }
  ScratchArena::Close();
  state.SetLabel(local ? "local steps" : "whole-mesh steps");
  state.counters["trianglesLeft"] = triangles;
}
BENCHMARK(BM_ClipPoleOfSphere20k)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// A square patch of points on a grid finer than the weld distance (spacing
// 0.004: about 80 points within 0.02 of each), welded as one clip welds it:
// pairs, chains, application. Time per point should stay flat as the patch
// grows; the chains resolved by the literal passes (0) grow with the square of
// the pairs, by the indexes (1) with the pairs.
void BM_WeldFinerThanTolerance(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const bool indexed = state.range(1) == 1;
  constexpr double kSpacing = 0.004;
  MPointArray points;
  MIntArray triangles;
  for (int i = 0; i < side; ++i) {
    for (int j = 0; j < side; ++j) points.append(i * kSpacing, j * kSpacing, 0.0);
  }
  for (int i = 0; i + 1 < side; ++i) {
    for (int j = 0; j + 1 < side; ++j) {
      const int a = i * side + j, b = a + side;
      for (const int corner : {a, b, a + 1, a + 1, b, b + 1}) triangles.append(corner);
    }
  }
  ScratchArena::Open(kLargeArena);
  int64_t pairs = 0;
  int32_t left = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ScratchArena::Reset();
    MIntArray triangleVertices = triangles;
    ArenaList<uint8_t> flags = NoCapMarkers(triangleVertices);
    state.ResumeTiming();
    if (!WeldPoints(points, triangleVertices, flags, !indexed)) state.SkipWithError("the arena ran out");
    left = static_cast<int32_t>(triangleVertices.length() / 3);
  }
  ArenaList<IndexPair> found(kWeldPairGranularity);
  FindWeldPairs(points, found);
  pairs = found.num;
  ScratchArena::Close();
  state.SetLabel(indexed ? "indexed chains" : "chains by passes");
  state.counters["points"] = points.length();
  state.counters["pairs"] = static_cast<double>(pairs);
  state.counters["trianglesLeft"] = left;
  state.counters["us/point"] =
      benchmark::Counter(static_cast<double>(points.length()),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WeldFinerThanTolerance)
    ->ArgsProduct({{25, 50, 100, 200}, {1}})
    ->Args({25, 0})
    ->Args({50, 0})
    ->Unit(benchmark::kMillisecond);

// The weld pair search on the points of a 20k-triangle sphere (10242 points).
template <bool kGrid>
void BM_WeldPairs(benchmark::State& state) {
  const MPointArray& points = Sphere20k().points;
  ScratchArena::Open(ScratchArena::kDefaultCapacity);
  for (auto _ : state) {
    ScratchArena::Reset();
    ArenaList<IndexPair> pairs(kWeldPairGranularity);
    benchmark::DoNotOptimize(kGrid ? FindWeldPairs(points, pairs) : FindWeldPairsByAllPairs(points, pairs));
  }
  ScratchArena::Close();
  state.counters["points"] = points.length();
}
BENCHMARK(BM_WeldPairs<true>)->Name("BM_WeldPairsGrid")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeldPairs<false>)->Name("BM_WeldPairsAllPairs")->Unit(benchmark::kMillisecond);

}  // namespace
