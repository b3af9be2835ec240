// Whole fractures as they scale: the peer kit's meshes and seeds (the inputs the
// peer comparison uses) at 100, 500 and 2000 seeds on every core, and an
// icosphere of 1280 to 1.3M triangles cut into 300 cells.
//
// Counters: ms per fragment on every core; speedup, the one-thread time of the
// same fracture over the all-core time (measured once per row, after the timed
// runs); fromBox, the cells cut from their box alone; for the icosphere series,
// microseconds per fragment triangle; the seconds of the clipping stages (split,
// cap, discard, weld, seal) on one thread ("1") and summed over the threads of
// the all-core run; piecesSeconds, the input pieces' stage; arenaGrowths, the
// seeds cut again in a larger arena. Peer kit rows skip when the kit is absent.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TestMeshes.h"
#include "core/OrderedParallel.h"
#include "core/ScratchArena.h"
#include "delaunay/Delaunay.h"
#include "fracture/Fracture.h"
#include "headless/Scene.h"

namespace {

using fracture_test::TriMesh;

const std::filesystem::path kPeerKit = std::filesystem::path(KLASTOR_SHARED_MESHES).parent_path() / "peers";
const char* const kPeerMeshes[] = {"cube", "icosphere", "suzanne_closed", "torus"};

// The kit's OBJ files: "v x y z" and "f a b c" lines (polygons fanned), nothing else read.
bool ReadObj(const std::filesystem::path& path, TriMesh& mesh) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string tag;
    fields >> tag;
    if (tag == "v") {
      double x = 0, y = 0, z = 0;
      fields >> x >> y >> z;
      mesh.points.append(x, y, z);
    } else if (tag == "f") {
      std::vector<int> corners;
      std::string corner;
      while (fields >> corner) corners.push_back(std::stoi(corner) - 1);  // "i/t/n" reads as i
      for (size_t k = 2; k < corners.size(); ++k) {
        mesh.triangles.append(corners[0]);
        mesh.triangles.append(corners[k - 1]);
        mesh.triangles.append(corners[k]);
      }
    }
  }
  return mesh.triangles.length() > 0;
}

bool ReadSeeds(const std::filesystem::path& path, List<Vec3d>& seeds) {
  std::ifstream in(path);
  double x = 0, y = 0, z = 0;
  while (in >> x >> y >> z) seeds.Append(Vec3d(x, y, z));
  return seeds.num > 0;
}

struct Timed {
  FractureReport report;
  double seconds = 0.0;
  int64_t triangles = 0;  // over all fragments
};

Timed FractureOnce(const TriMesh& mesh, const List<Vec3d>& points, const List<Tetrahedron>& tetrahedra, int threads) {
  headless::Scene::Instance().Clear();
  MFnMesh input(fracture_test::AddToScene("input", mesh));
  ScratchArena::Open(ScratchArena::kDefaultCapacity);
  Timed timed;
  const auto start = std::chrono::steady_clock::now();
  timed.report = FractureMesh(points, tetrahedra, 0.0f, input, {threads});
  timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ScratchArena::Close();
  for (const auto& shape : headless::Scene::Instance().MeshShapes()) {
    if (shape->parent && shape->parent->name.rfind("seed", 0) == 0) timed.triangles += shape->geometry->NumPolygons();
  }
  headless::Scene::Instance().Clear();
  return timed;
}

void RunRows(benchmark::State& state, const TriMesh& mesh, List<Vec3d> seeds) {
  List<Tetrahedron> tetrahedra;
  Tetrahedralize(seeds, tetrahedra);
  const int cores = ResolveThreadCount(0);
  Timed last;
  for (auto _ : state) {
    last = FractureOnce(mesh, seeds, tetrahedra, cores);
    state.SetIterationTime(last.seconds);
  }
  const Timed single = FractureOnce(mesh, seeds, tetrahedra, 1);
  const double fragments = last.report.fragments > 0 ? last.report.fragments : 1;
  state.counters["fragments"] = last.report.fragments;
  state.counters["fromBox"] = last.report.cellsFromBox;
  state.counters["fromPiece"] = last.report.cellsFromPiece;
  state.counters["piecesSeconds"] = last.report.times.pieces;
  state.counters["piecesSeconds1"] = single.report.times.pieces;
  state.counters["arenaGrowths"] = last.report.arenaGrowths;
  state.counters["arenaGrowths1"] = single.report.arenaGrowths;
  state.counters["ms/fragment"] = 1e3 * last.seconds / fragments;
  state.counters["ms/fragment1"] = 1e3 * single.seconds / fragments;
  state.counters["us/fragmentTriangle"] = 1e6 * last.seconds / static_cast<double>(last.triangles > 0 ? last.triangles : 1);
  state.counters["speedup"] = single.seconds / last.seconds;
  state.counters["cores"] = cores;
  // Seconds of the clipping stages on one thread, and thread-seconds on every
  // core (inflated by what the cores share).
  for (const auto& [suffix, times] : {std::pair<const char*, FractureStageTimes>{"1", single.report.times},
                                      std::pair<const char*, FractureStageTimes>{"", last.report.times}}) {
    state.counters[std::string("splitSeconds") + suffix] = times.split;
    state.counters[std::string("capSeconds") + suffix] = times.cap;
    state.counters[std::string("discardSeconds") + suffix] = times.discard;
    state.counters[std::string("weldSeconds") + suffix] = times.weld;
    state.counters[std::string("sealSeconds") + suffix] = times.seal;
  }
}

void PeerKit(benchmark::State& state) {
  const std::string name = kPeerMeshes[state.range(0)];
  const int count = static_cast<int>(state.range(1));
  TriMesh mesh;
  List<Vec3d> seeds;
  if (!ReadObj(kPeerKit / "meshes" / (name + ".obj"), mesh) ||
      !ReadSeeds(kPeerKit / "seeds" / (name + "_" + std::to_string(count) + ".txt"), seeds)) {
    state.SkipWithError("the peer kit is not at hand");
    return;
  }
  state.SetLabel(name);
  RunRows(state, mesh, seeds);
}
BENCHMARK(PeerKit)
    ->ArgsProduct({{0, 1, 2, 3}, {100, 500, 2000}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// 300 uniform random seeds in the ball of an icosphere of radius 5.
void IcosphereSeries(benchmark::State& state) {
  const TriMesh mesh = fracture_test::Icosphere(MPoint(0, 0, 0), 5, static_cast<int>(state.range(0)));
  std::mt19937 random(300);
  std::uniform_real_distribution<double> box(-4.9, 4.9);
  List<Vec3d> seeds;
  while (seeds.num < 300) {
    const Vec3d p(box(random), box(random), box(random));
    if (Length(p) < 4.9) seeds.Append(p);
  }
  state.SetLabel(std::to_string(mesh.triangles.length() / 3) + " triangles");
  RunRows(state, mesh, seeds);
}
BENCHMARK(IcosphereSeries)->DenseRange(3, 8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
