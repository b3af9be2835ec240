// Kd-tree build time, nearest-hit query rate and sampling time on a closed mesh of
// about 100k triangles, with Embree 3 on one thread building over and answering
// the same segments in the same run. Prints our rate / Embree's at the end. The
// kd-tree rows are labelled with a hash of the whole tree (planes, leaf lists and
// their capacities) and of every query answer, so that a faster build or walk can
// be checked to give the same tree and the same hits.
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "SoupFixtures.h"
#include "bench/ResultHash.h"
#include "headless/Messages.h"
#include "headless/Scene.h"
#include "sampler/InteriorSampler.h"
#include "sampler/KdSplit.h"
#include "sampler/KdTree.h"

namespace {

using sampler_test::VectorSoup;
using Tessivar::RaySegment;

// A torus with waves on its surface: closed, curved everywhere, 2 * 224 * 224 =
// 100352 triangles of varying shape.
const VectorSoup& Mesh() {
  static const VectorSoup soup = [] {
    VectorSoup torus = sampler_test::MakeTorus({0, 0, 0}, 2.0f, 0.7f, 224, 224);
    for (auto& v : torus.vertices) {
      const float wave = 1.0f + 0.05f * std::sin(7.0f * v.x) * std::cos(5.0f * v.y);
      v.x *= wave;
      v.y *= wave;
      v.z *= wave;
    }
    return torus;
  }();
  return soup;
}

// The sampler's kind of segments: 999999 long along an axis, starting one unit
// outside the box at random face positions, and then 0.1 past every crossing the
// line makes, as the sampler re-queries.
const std::vector<RaySegment>& Segments() {
  static const std::vector<RaySegment> segments = [] {
    Tessivar::KdTree tree;
    tree.Build(Mesh(), 24, 16);
    const Bounds3f box = tree.bounds;
    std::mt19937 random(1);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<RaySegment> all;
    while (all.size() < 200000) {
      const int axis = static_cast<int>(all.size() % 3);
      const float sign = (all.size() / 3) % 2 ? -1.0f : 1.0f;
      Vec3f start(box.min.x + (box.max.x - box.min.x) * unit(random), box.min.y + (box.max.y - box.min.y) * unit(random),
                  box.min.z + (box.max.z - box.min.z) * unit(random));
      start[axis] = sign > 0 ? box.min[axis] - 1 : box.max[axis] + 1;
      Vec3f dir;
      dir[axis] = sign;
      const Vec3f end = start + dir * 999999.0f;
      Tessivar::RayHit hit;
      all.push_back({start, end});
      while (tree.Intersect({start, end}, Mesh(), hit)) {
        start = (start + dir * hit.t) + dir * 0.1f;
        all.push_back({start, end});
      }
    }
    return all;
  }();
  return segments;
}

// FNV-1a over the bytes of 32-bit words and floats.
struct Hash : ResultHash {
  void Add(uint32_t word) { AddBytes(&word, 1); }
  void Add(float x) { AddBytes(&x, 1); }
};

// Depth first, first child first: every node's kind, axis and plane, every
// leaf's list with its capacity and granularity.
void HashNode(const Tessivar::KdTreeNode& node, Hash& hash) {
  if (!node.IsLeaf()) {
    hash.Add(static_cast<uint32_t>(node.axis));
    hash.Add(node.split);
    HashNode(node.children[0], hash);
    HashNode(node.children[1], hash);
    return;
  }
  hash.Add(0xFFFFFFFFu);
  hash.Add(static_cast<uint32_t>(node.triangles.num));
  hash.Add(static_cast<uint32_t>(node.triangles.size));
  hash.Add(static_cast<uint32_t>(node.triangles.granularity));
  for (int t : node.triangles) hash.Add(static_cast<uint32_t>(t));
}

// Seconds per item of each measured benchmark, for the ratios printed at the end:
// the fastest of its runs, so that with --benchmark_repetitions on a busy machine
// the ratios compare each side at its best rather than whichever ran last.
std::map<std::string, double>& SecondsPerItem() {
  static std::map<std::string, double> seconds;
  return seconds;
}

void Record(benchmark::State& state, const std::string& name, double seconds, int64_t items) {
  const double perItem = seconds / static_cast<double>(items);
  const auto [entry, fresh] = SecondsPerItem().emplace(name, perItem);
  if (!fresh) entry->second = std::min(entry->second, perItem);
  state.SetItemsProcessed(items);
}

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct EmbreeDevice {
  RTCDevice device = rtcNewDevice("threads=1");
  ~EmbreeDevice() { rtcReleaseDevice(device); }
};

RTCDevice Device() {
  static EmbreeDevice device;
  return device.device;
}

RTCScene BuildEmbreeScene(const VectorSoup& soup) {
  RTCScene scene = rtcNewScene(Device());
  RTCGeometry geometry = rtcNewGeometry(Device(), RTC_GEOMETRY_TYPE_TRIANGLE);
  rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, soup.vertices.data(), 0,
                             sizeof(Tessivar::VertexPosition), soup.vertices.size());
  rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, soup.indices.data(), 0,
                             3 * sizeof(int), soup.indices.size() / 3);
  rtcCommitGeometry(geometry);
  rtcAttachGeometry(scene, geometry);
  rtcReleaseGeometry(geometry);
  rtcCommitScene(scene);
  return scene;
}

void BM_BuildKdTree(benchmark::State& state) {
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    Tessivar::KdTree tree;
    tree.Build(Mesh(), 24, 16);
    benchmark::DoNotOptimize(tree.root);
    seconds += Since(start);
  }
  Record(state, "build/kdtree", seconds, state.iterations());
  Tessivar::KdTree tree;
  tree.Build(Mesh(), 24, 16);
  Hash hash;
  HashNode(*tree.root, hash);
  state.SetLabel(hash.Label("tree "));
  state.counters["triangles"] = static_cast<double>(Mesh().NumTriangles());
}

// Sorted box ends on the three axes for all triangles, as the first sweeping
// node of a path sorts its own (here as large as the whole mesh).
void BM_SortRootEdges(benchmark::State& state) {
  const VectorSoup& soup = Mesh();
  std::vector<Tessivar::BuildTriangle> records(static_cast<size_t>(soup.NumTriangles()));
  List<int> all;
  for (int t = 0; t < soup.NumTriangles(); ++t) {
    for (int k = 0; k < 3; ++k) records[static_cast<size_t>(t)].bounds.Add(soup.Corner(t, k));
    all.Append(t);
  }
  std::vector<Tessivar::SweepEdge> edges;
  for (auto _ : state) {
    for (int a = 0; a < 3; ++a) {
      Tessivar::MakeSweepEdges(all, records.data(), a, edges);
      benchmark::DoNotOptimize(edges.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * 6 * all.num);
}

void BM_BuildEmbree(benchmark::State& state) {
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    RTCScene scene = BuildEmbreeScene(Mesh());
    seconds += Since(start);
    rtcReleaseScene(scene);
  }
  Record(state, "build/embree", seconds, state.iterations());
}

void BM_QueryKdTree(benchmark::State& state) {
  Tessivar::KdTree tree;
  tree.Build(Mesh(), 24, 16);
  const auto& segments = Segments();
  int64_t hits = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (const RaySegment& segment : segments) {
      Tessivar::RayHit hit;
      hits += tree.Intersect(segment, Mesh(), hit);
    }
    seconds += Since(start);
  }
  benchmark::DoNotOptimize(hits);
  Hash answers;
  for (const RaySegment& segment : segments) {
    Tessivar::RayHit hit;
    answers.Add(static_cast<uint32_t>(tree.Intersect(segment, Mesh(), hit)));
    answers.Add(static_cast<uint32_t>(hit.triangle));
    answers.Add(hit.t);
    answers.Add(hit.u);
    answers.Add(hit.v);
  }
  state.SetLabel(answers.Label("answers "));
  Record(state, "query/kdtree", seconds, state.iterations() * static_cast<int64_t>(segments.size()));
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations() * segments.size());
}

void BM_QueryEmbree(benchmark::State& state) {
  RTCScene scene = BuildEmbreeScene(Mesh());
  const auto& segments = Segments();
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  int64_t hits = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (const RaySegment& segment : segments) {
      Vec3f dir = segment.to - segment.from;
      const float length = dir.Normalize();
      RTCRayHit ray{};
      ray.ray.org_x = segment.from.x;
      ray.ray.org_y = segment.from.y;
      ray.ray.org_z = segment.from.z;
      ray.ray.dir_x = dir.x;
      ray.ray.dir_y = dir.y;
      ray.ray.dir_z = dir.z;
      ray.ray.tnear = 0.0f;
      ray.ray.tfar = length;
      ray.ray.mask = ~0u;
      ray.hit.geomID = RTC_INVALID_GEOMETRY_ID;
      rtcIntersect1(scene, &context, &ray);
      hits += ray.hit.geomID != RTC_INVALID_GEOMETRY_ID;
    }
    seconds += Since(start);
  }
  rtcReleaseScene(scene);
  Record(state, "query/embree", seconds, state.iterations() * static_cast<int64_t>(segments.size()));
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations() * segments.size());
}

// Sampling `count` points inside the mesh with a built accelerator; the query
// share replays the same lines' queries (CountCrossings) without sampling.
void BM_Sample(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  headless::SetMessageEcho(false);
  headless::Scene::Instance().Clear();
  MFnMesh mesh(sampler_test::AddToScene(Mesh(), "bench"));
  InteriorSampler sampler;
  sampler.RebuildAccelerator(mesh, MSpace::kWorld);
  MPointArray points;
  MVectorArray normals;
  int64_t sampled = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    sampler.ComputeSamples(mesh, count, points, normals);
    seconds += Since(start);
    sampled += points.length();
  }
  std::vector<std::pair<Vec3f, Vec3f>> lines;
  sampler.SetLineListener([&](const Vec3f& o, const Vec3f& d, int) { lines.emplace_back(o, d); });
  const auto runStart = Clock::now();
  sampler.ComputeSamples(mesh, count, points, normals);
  const double runSeconds = Since(runStart);
  const auto replayStart = Clock::now();
  int64_t crossings = 0;
  for (const auto& [origin, direction] : lines) crossings += sampler.CountCrossings(origin, direction);
  const double replaySeconds = Since(replayStart);
  benchmark::DoNotOptimize(crossings);
  state.counters["us_per_point"] = 1e6 * seconds / static_cast<double>(sampled);
  state.counters["query_share"] = replaySeconds / runSeconds;
  state.counters["lines"] = static_cast<double>(lines.size());
  state.SetItemsProcessed(sampled);
  headless::Scene::Instance().Clear();
}

BENCHMARK(BM_BuildKdTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortRootEdges)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildEmbree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryKdTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryEmbree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sample)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void PrintRatio(const char* what, const char* ours, const char* theirs, bool rate) {
  const auto& seconds = SecondsPerItem();
  if (!seconds.count(ours) || !seconds.count(theirs)) return;
  const double ratio = rate ? seconds.at(theirs) / seconds.at(ours) : seconds.at(ours) / seconds.at(theirs);
  std::printf("%s: %.3f\n", what, ratio);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatio("query rate, kd-tree / Embree (goal >= 0.25)", "query/kdtree", "query/embree", true);
  PrintRatio("build time, kd-tree / Embree (goal <= 2)", "build/kdtree", "build/embree", false);
  return 0;
}
