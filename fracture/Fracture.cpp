// The fracture driver: one fresh copy of the input mesh per seed, clipped by the
// seed's cell planes in neighbour order, emitted as a scene mesh when something
// is left. Seeds are cut on worker threads and emitted on the calling thread in
// seed order, so the scene is the same whatever the thread count.
//
// Invariant between clips: capFlags holds one marker per triangle. A seed whose
// arena runs out (flag list, clip tables or cap tables) is abandoned at once and
// cut again in a larger arena; the next seed starts from a reset arena and the
// full mesh again.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/OrderedParallel.h"
#include "core/ScratchArena.h"
#include "fracture/Fracture.h"
#include "fracture/StageClock.h"
#include "fracture/SurfaceIndex.h"
#include "maya/MFnDependencyNode.h"
#include "maya/MFnMeshData.h"
#include "maya/MGlobal.h"
#include "maya/MProgressWindow.h"
#include "maya/MString.h"

namespace {

constexpr int32_t kNeighbourGranularity = 32;
// How far a cell's box reaches beyond its Voronoi vertices, in scene units: well
// beyond the 0.02 weld, so that no merge joins what is left of a box face with a
// point of the cell, and every box face is cut away whole.
constexpr double kCellBoxMargin = 0.25;

// The input as every seed starts from it, read from the host once per call: the
// host's mesh is not touched by the workers.
struct InputCopy {
  MPointArray points;
  MIntArray triangleVertices;
};

// kBoxUnproven: a cut from the cell's box that could not show the cell lies in
// the box; the seed is cut again from the whole input.
enum class SeedOutcome { kEmitted, kNothingLeft, kArenaExhausted, kBoxUnproven };

// Where the cutting of a seed starts from: see ChooseStart.
enum class CellStart { kWholeInput, kBoxInside, kBoxOutside };

// What cutting one seed left, held until the seeds before it are emitted.
struct SeedResult {
  SeedOutcome outcome = SeedOutcome::kNothingLeft;
  CellStart start = CellStart::kWholeInput;
  MPointArray points;
  MIntArray triangleVertices;
  std::vector<uint8_t> capFlags;  // copied out of the arena, which the next seed resets
  int64_t clips = 0;
  int arenaGrowths = 0;
  FractureStageTimes times;
};

// Everything the seeds share; only read while they are cut.
struct FractureInputs {
  const List<Vec3d>& seeds;
  const List<Tetrahedron>& tetrahedra;
  const List<List<int32_t>>& incidence;
  float shrinking;
  const InputCopy& input;
  const SurfaceIndex* surface;  // null: every cell starts from the whole input
};

// Working mesh of one seed.
struct SeedMesh {
  MPointArray points;
  MIntArray triangleVertices;
  ArenaList<uint8_t> capFlags;
};

// Copies the input and gives every triangle marker 0; the marker list has num,
// size and granularity all equal to the triangle count (no storage when there is
// no triangle). False when the arena cannot hold it.
bool ReadSeedMesh(const InputCopy& input, SeedMesh& mesh) {
  mesh.points = input.points;
  mesh.triangleVertices = input.triangleVertices;
  const int32_t triangles = static_cast<int32_t>(mesh.triangleVertices.length() / 3u);
  mesh.capFlags.granularity = triangles;
  if (!mesh.capFlags.Resize(triangles)) return false;
  mesh.capFlags.num = triangles;
  if (triangles > 0) std::memset(mesh.capFlags.items, 0, static_cast<size_t>(triangles));
  return true;
}

// Creates the fragment mesh under a new transform named after the seed, splits the
// cap faces off and gives them flat normals.
void EmitFragment(int32_t seed, const SeedResult& fragment) {
  const int triangles = static_cast<int>(fragment.triangleVertices.length() / 3u);
  MFnMeshData dataFn;
  MObject data = dataFn.create();
  const MIntArray counts(static_cast<unsigned>(triangles), 3);
  MFnMesh meshFn(data);
  MObject transform = meshFn.create(static_cast<int>(fragment.points.length()), triangles, fragment.points, counts,
                                    fragment.triangleVertices, MObject::kNullObj);
  MFnDependencyNode(transform).setName(MString("seed") + MString(std::to_string(seed)) + "Fragment");
  transform = MObject();

  MIntArray capFaces;
  for (size_t i = 0; i < fragment.capFlags.size(); ++i) {
    if (fragment.capFlags[i] != 0) capFaces.append(static_cast<int>(i));
  }
  meshFn.extractFaces(capFaces);
  for (unsigned k = 0; k < capFaces.length(); ++k) {
    const int face = capFaces[k];
    MVector normal;
    meshFn.getPolygonNormal(face, normal, MSpace::kObject);
    int vertices[3];
    meshFn.getPolygonTriangleVertices(face, 0, vertices);
    for (const int v : vertices) meshFn.setFaceVertexNormal(normal, face, v, MSpace::kObject);
  }
  MGlobal::addToModel(data, MObject::kNullObj);
}

// The box of seed s's cell, grown by kCellBoxMargin and the gap: the box of the
// circumcentres of the live tetrahedra around it. False for a super-tetrahedron
// corner (its cell is unbounded) and when a circumcentre is undefined.
bool CellBox(int32_t s, const FractureInputs& in, Box3d& box) {
  if (s >= in.seeds.num - 4 || in.incidence[s].num == 0) return false;
  box = {Vec3d(1e300, 1e300, 1e300), Vec3d(-1e300, -1e300, -1e300)};
  for (const int32_t t : in.incidence[s]) {
    const Tetrahedron& tet = in.tetrahedra[t];
    Vec3d centre;
    double radius = 0.0;
    if (!Circumsphere(in.seeds[tet.vertices[0]], in.seeds[tet.vertices[1]], in.seeds[tet.vertices[2]],
                      in.seeds[tet.vertices[3]], centre, radius)) {
      return false;
    }
    box.lo = Vec3d(std::min(box.lo.x, centre.x), std::min(box.lo.y, centre.y), std::min(box.lo.z, centre.z));
    box.hi = Vec3d(std::max(box.hi.x, centre.x), std::max(box.hi.y, centre.y), std::max(box.hi.z, centre.z));
  }
  const double margin = kCellBoxMargin + std::fabs(static_cast<double>(in.shrinking));
  box.lo = box.lo - Vec3d(margin, margin, margin);
  box.hi = box.hi + Vec3d(margin, margin, margin);
  return true;
}

// The box as a closed mesh of twelve outward triangles, all marked as cap: once
// the cell planes are applied, what is left of a cell inside the input is cap only.
bool ReadBoxMesh(const Box3d& box, SeedMesh& mesh) {
  for (int corner = 0; corner < 8; ++corner) {
    mesh.points.append((corner & 1) ? box.hi.x : box.lo.x, (corner & 2) ? box.hi.y : box.lo.y,
                       (corner & 4) ? box.hi.z : box.lo.z);
  }
  static constexpr int kFaces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                        {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  for (const auto& face : kFaces) {
    for (const int v : face) mesh.triangleVertices.append(v);
  }
  mesh.capFlags.granularity = 12;
  if (!mesh.capFlags.Resize(12)) return false;
  mesh.capFlags.num = 12;
  std::memset(mesh.capFlags.items, 1, 12);
  return true;
}

// True when every point left lies well inside the box: nothing of the box's own
// faces survived, so the cell is wholly inside the box and the cut is the cell's.
bool ClearOfBoxFaces(const MPointArray& points, const Box3d& box) {
  const double inset = 0.5 * kCellBoxMargin;
  for (unsigned i = 0; i < points.length(); ++i) {
    const MPoint& p = points[i];
    if (p.x < box.lo.x + inset || p.y < box.lo.y + inset || p.z < box.lo.z + inset || p.x > box.hi.x - inset ||
        p.y > box.hi.y - inset || p.z > box.hi.z - inset) {
      return false;
    }
  }
  return true;
}

// Where the cutting of seed s starts. A cell whose box no input triangle
// reaches lies wholly on one side of a closed input: inside, it is cut from its
// box alone (the input would only be cut away); outside, it gives nothing. Both
// are first proven by cutting the box, which must lose every face to the
// planes; anything else is cut from the whole input.
CellStart ChooseStart(int32_t s, const FractureInputs& in, Box3d& box) {
  if (!in.surface || !CellBox(s, in, box) || in.surface->Reaches(box)) return CellStart::kWholeInput;
  switch (in.surface->SideOf(in.seeds[s])) {
    case SurfaceIndex::Side::kInside:
      return CellStart::kBoxInside;
    case SurfaceIndex::Side::kOutside:
      return CellStart::kBoxOutside;
    case SurfaceIndex::Side::kUnsure:
      break;
  }
  return CellStart::kWholeInput;
}

// Cuts one fresh copy of the mesh (or of the cell's box) by the cell planes of
// seed s in the calling thread's arena, which it resets first.
SeedOutcome CutSeedFrom(CellStart start, const Box3d& box, int32_t s, const FractureInputs& in, SeedResult& result) {
  FractureStageTimes& times = result.times;
  StageClock clock(true);
  result.clips = 0;  // only the last attempt counts: retries depend on the thread's arena
  ScratchArena::Reset();
  SeedMesh mesh;
  const bool read = start == CellStart::kWholeInput ? ReadSeedMesh(in.input, mesh) : ReadBoxMesh(box, mesh);
  clock.Lap(&times.readMesh);
  if (!read) return SeedOutcome::kArenaExhausted;

  int32_t planesApplied = 0;
  List<int32_t> neighbours(kNeighbourGranularity);
  CollectNeighbours(s, in.incidence, in.tetrahedra, neighbours);
  for (const int32_t k : neighbours) {
    MPlane plane;
    const bool hasPlane = CellPlane(s, k, in.seeds, in.incidence, in.tetrahedra, in.shrinking, plane);
    clock.Lap(&times.cellPlanes);
    if (!hasPlane) continue;
    ++result.clips;
    const bool left = ClipMeshByPlane(mesh.points, mesh.triangleVertices, mesh.capFlags, plane, &times);
    clock.Restart();  // the clip timed its own stages
    if (ScratchArena::Exhausted()) return SeedOutcome::kArenaExhausted;
    if (!left) return start == CellStart::kWholeInput ? SeedOutcome::kNothingLeft : SeedOutcome::kBoxUnproven;
    ++planesApplied;
  }
  if (start != CellStart::kWholeInput) {
    if (mesh.triangleVertices.length() < 3 || !ClearOfBoxFaces(mesh.points, box)) return SeedOutcome::kBoxUnproven;
    if (start == CellStart::kBoxOutside) return SeedOutcome::kNothingLeft;
  }
  if (planesApplied == 0 || mesh.triangleVertices.length() < 3) return SeedOutcome::kNothingLeft;
  result.points = std::move(mesh.points);
  result.triangleVertices = std::move(mesh.triangleVertices);
  result.capFlags.assign(mesh.capFlags.items, mesh.capFlags.items + mesh.capFlags.num);
  return SeedOutcome::kEmitted;
}

// Cuts seed s; a seed whose tables do not fit gets the whole seed again in a
// block twice the size, up to the arena's growth limit: a large mesh would
// otherwise lose every fragment at the default capacity, and the user has no way
// to raise it. The larger block stays for the thread's later seeds.
SeedOutcome CutSeedOnce(int32_t s, const FractureInputs& in, SeedResult& result) {
  Box3d box;
  const CellStart start = ChooseStart(s, in, box);
  const SeedOutcome outcome = CutSeedFrom(start, box, s, in, result);
  if (outcome != SeedOutcome::kBoxUnproven) {
    result.start = start;
    return outcome;
  }
  result.start = CellStart::kWholeInput;
  return CutSeedFrom(CellStart::kWholeInput, box, s, in, result);
}

SeedResult CutSeed(int32_t s, const FractureInputs& in) {
  const int32_t maxArenaCapacity = ScratchArena::GrowthLimit();
  SeedResult result;
  result.outcome = CutSeedOnce(s, in, result);
  while (result.outcome == SeedOutcome::kArenaExhausted && ScratchArena::Capacity() < maxArenaCapacity) {
    const int32_t capacity = ScratchArena::Capacity();
    const int32_t larger = capacity > maxArenaCapacity / 2 ? maxArenaCapacity : 2 * capacity;
    if (!ScratchArena::Open(larger)) {
      ScratchArena::Open(capacity);
      break;
    }
    ++result.arenaGrowths;
    result.outcome = CutSeedOnce(s, in, result);
  }
  return result;
}

void AddTimes(const FractureStageTimes& from, FractureStageTimes& to) {
  to.cellPlanes += from.cellPlanes;
  to.readMesh += from.readMesh;
  to.split += from.split;
  to.cap += from.cap;
  to.discard += from.discard;
  to.weld += from.weld;
  to.seal += from.seal;
  to.emit += from.emit;
}

}  // namespace

FractureReport FractureMesh(const List<Vec3d>& seeds, const List<Tetrahedron>& tetrahedra, float shrinking,
                            MFnMesh& inputMesh, const FractureSettings& settings) {
  FractureReport report;
  FractureStageTimes& times = report.times;
  StageClock clock(true);
  List<List<int32_t>> incidence;
  BuildIncidence(seeds.num, tetrahedra, incidence);
  clock.Lap(&times.cellPlanes);
  InputCopy input;
  inputMesh.getPoints(input.points, MSpace::kWorld);
  MIntArray triangleCounts;
  inputMesh.getTriangles(triangleCounts, input.triangleVertices);
  clock.Lap(&times.readMesh);
  std::optional<SurfaceIndex> surface;
  if (!settings.wholeInputForEveryCell) surface.emplace(input.points, input.triangleVertices);
  clock.Lap(&times.cellPlanes);
  const FractureInputs in{seeds, tetrahedra, incidence, shrinking, input, surface ? &*surface : nullptr};
  const int threads = settings.threads;

  const bool progress = MProgressWindow::reserve();
  if (progress) {
    MProgressWindow::setProgressRange(0, seeds.num);
    MProgressWindow::startProgress();
  }
  // Workers cut in arenas of their own, opened at the caller's capacity so that a
  // caller's choice of size holds for every thread; emitting, the report and the
  // progress stay on this thread, in seed order.
  const int32_t workerCapacity = ScratchArena::Capacity();
  ForEachInOrder<SeedResult>(
      seeds.num, threads <= 1 ? 1 : std::min(threads, seeds.num), [workerCapacity] { ScratchArena::Open(workerCapacity); },
      [] { ScratchArena::Close(); }, [&in](int32_t s) { return CutSeed(s, in); },
      [&](int32_t s, SeedResult& result) {
        report.clips += result.clips;
        report.arenaGrowths += result.arenaGrowths;
        if (result.outcome == SeedOutcome::kArenaExhausted) ++report.seedsLostToArena;
        if (result.start == CellStart::kBoxInside) ++report.cellsFromBox;
        if (result.start == CellStart::kBoxOutside) ++report.cellsOutside;
        AddTimes(result.times, times);
        if (result.outcome == SeedOutcome::kEmitted) {
          clock.Restart();
          EmitFragment(s, result);
          ++report.fragments;
          clock.Lap(&times.emit);
        }
        if (progress) MProgressWindow::advanceProgress(1);
      });
  if (progress) MProgressWindow::endProgress();
  return report;
}
