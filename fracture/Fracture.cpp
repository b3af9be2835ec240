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
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/OrderedParallel.h"
#include "core/ScratchArena.h"
#include "fracture/CellStart.h"
#include "fracture/Closure.h"
#include "fracture/ConvexFragment.h"
#include "fracture/Fracture.h"
#include "fracture/InputPieces.h"
#include "fracture/MissedNeighbours.h"
#include "fracture/SeedIndex.h"
#include "fracture/StageClock.h"
#include "fracture/SurfaceIndex.h"
#include "maya/MFnDependencyNode.h"
#include "maya/MFnMeshData.h"
#include "maya/MGlobal.h"
#include "maya/MProgressWindow.h"
#include "maya/MString.h"

namespace {

// How far the halves of an input piece overlap, in typical cell sides (beyond
// twice the cell box margin): cells up to about this size near a cut fit one half.
constexpr double kPieceOverlap = 2.0;

// Arena bytes a seed with a large start is given before its cut, per triangle of
// the mesh it starts from: a clip takes at most about this much per start
// triangle, so that such a seed fits at once instead of being cut again in
// doubled blocks (a whole cell of a large input each time); untouched pages of a
// block cost nothing. A small start is cheap to cut again and grows by doubling.
constexpr int64_t kSeedArenaBytesPerStartTriangle = 256;
constexpr unsigned kSeedArenaReserveFromTriangles = 4096;

// The input as every seed starts from it, read from the host once per call: the
// host's mesh is not touched by the workers.
struct InputCopy {
  MPointArray points;
  MIntArray triangleVertices;
};

// kBoxUnproven: a cut from less than the whole input that could not prove its
// start (see CellStart.h); the seed is cut again from the whole input.
enum class SeedOutcome { kEmitted, kNothingLeft, kArenaExhausted, kBoxUnproven };

// What cutting one seed left, held until the seeds before it are emitted.
struct SeedResult {
  SeedOutcome outcome = SeedOutcome::kNothingLeft;
  CellStart start = CellStart::kWholeInput;
  bool startUnproven = false;  // another start was tried first
  MPointArray points;
  MIntArray triangleVertices;
  std::vector<uint8_t> capFlags;  // copied out of the arena, which the next seed resets
  int64_t clips = 0;
  int missedNeighbourPlanes = 0;
  int arenaGrowths = 0;
  FractureStageTimes times;
};

// Everything the seeds share; only read while they are cut.
struct FractureInputs {
  const InputCopy& input;
  CellStartInputs cells;  // seeds, tetrahedra, incidence, gap, and where cells may start
  const SeedIndex* seedIndex;  // the seeds that have cells; null: no check for missed neighbours
  StartWeldPairs* startPairs = nullptr;  // of the whole input (0) and of piece i (i + 1)
};

// Working mesh of one seed.
struct SeedMesh {
  MPointArray points;
  MIntArray triangleVertices;
  ArenaList<uint8_t> capFlags;
  WeldCarry weld;  // the weld pairs of the last clip, for the next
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

// Creates the fragment mesh, mapped back to the scene, under a new transform named
// after the seed, splits the cap faces off and gives them flat normals.
void EmitFragment(int32_t seedName, SeedResult& fragment, const WorkingFrame& frame) {
  const int triangles = static_cast<int>(fragment.triangleVertices.length() / 3u);
  if (!frame.IsIdentity()) {
    for (MPoint& p : fragment.points.values()) {
      const Vec3d scene = frame.ToScene(Vec3d(p.x, p.y, p.z));
      p = MPoint(scene.x, scene.y, scene.z);
    }
  }
  MFnMeshData dataFn;
  MObject data = dataFn.create();
  const MIntArray counts(static_cast<unsigned>(triangles), 3);
  MFnMesh meshFn(data);
  MObject transform = meshFn.create(static_cast<int>(fragment.points.length()), triangles, fragment.points, counts,
                                    fragment.triangleVertices, MObject::kNullObj);
  MFnDependencyNode(transform).setName(MString("seed") + MString(std::to_string(seedName)) + "Fragment");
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

// After a clip only the working mesh's markers are left in the arena (every
// table of a clip is dead once it returns): moved to the start of the reset
// block, they let the next clip take the same memory again. The arena then holds
// one clip's tables rather than a whole cell's, which keeps it in the caches and
// keeps the cells of a large input from outgrowing it (each growth cut the cell
// again) and from faulting in fresh pages clip after clip.
bool RestartArenaKeepingMarkers(SeedMesh& mesh, std::vector<uint8_t>& spare) {
  spare.assign(mesh.capFlags.items, mesh.capFlags.items + mesh.capFlags.num);
  ScratchArena::Reset();
  const int32_t count = static_cast<int32_t>(spare.size());
  mesh.capFlags = ArenaList<uint8_t>(count > 0 ? count : 1);
  if (!mesh.capFlags.Resize(count)) return false;
  mesh.capFlags.num = count;
  if (count > 0) std::memcpy(mesh.capFlags.items, spare.data(), spare.size());
  return true;
}

// Cuts the mesh of seed s by the bisector of every seed that one of its vertices
// lies beyond (MissedNeighbours.h), until none does; cutBy: the neighbours
// whose planes it was cut by, sorted, which grows by the seeds added. False when
// a cut leaves nothing or the arena runs out.
bool CutByMissedNeighbours(int32_t s, const FractureInputs& in, std::vector<int32_t>& cutBy, SeedMesh& mesh,
                           SeedResult& result) {
  StageClock clock(true);
  std::vector<int32_t> nearer;
  std::vector<uint8_t> spareMarkers;
  for (;;) {
    SeedsNearerThanOwn(s, in.cells.seeds, *in.seedIndex, in.cells.shrinking, mesh.points, mesh.triangleVertices,
                       cutBy, nearer);
    clock.Lap(&result.times.cellPlanes);
    if (nearer.empty()) return true;
    for (const int32_t j : nearer) {
      MPlane plane;
      BisectorPlane(in.cells.seeds[s], in.cells.seeds[j], in.cells.shrinking, plane);
      ++result.clips;
      ++result.missedNeighbourPlanes;
      const bool left =
          ClipMeshByPlane(mesh.points, mesh.triangleVertices, mesh.capFlags, plane, &result.times, &mesh.weld);
      clock.Restart();  // the clip timed its own stages
      if (!left || ScratchArena::Exhausted() || !RestartArenaKeepingMarkers(mesh, spareMarkers)) return false;
    }
    cutBy.insert(cutBy.end(), nearer.begin(), nearer.end());
    std::sort(cutBy.begin(), cutBy.end());
  }
}

// A cell that reaches no input triangle is its convex cell, built directly
// (ConvexFragment.h) without a clip; its time counts as the cap's, as every face
// of it is cap. Inside the input that is the fragment; outside, the polytope
// only proves that the cell lies in its box (so the ray told its side), and the
// missed neighbours, which could only cut it further, are not looked for.
SeedOutcome BuildCellFromBox(const StartChoice& choice, int32_t s, const FractureInputs& in, SeedResult& result) {
  StageClock clock(true);
  ConvexFragment fragment;
  const bool inside = choice.start == CellStart::kBoxInside;
  const bool built = BuildConvexFragment(s, in.cells, inside ? in.seedIndex : nullptr, choice.box, fragment);
  clock.Lap(&result.times.cap);
  result.missedNeighbourPlanes = fragment.missedNeighbourPlanes;
  if (!built) return SeedOutcome::kBoxUnproven;
  if (!inside) return SeedOutcome::kNothingLeft;
  result.points = std::move(fragment.points);
  result.triangleVertices = std::move(fragment.triangleVertices);
  result.capFlags = std::move(fragment.capFlags);
  return SeedOutcome::kEmitted;
}

// Cuts one fresh copy of the start by the cell planes of seed s in the calling
// thread's arena, which it resets first.
SeedOutcome CutSeedFrom(const StartChoice& choice, int32_t s, const FractureInputs& in, SeedResult& result) {
  const CellStart start = choice.start;
  FractureStageTimes& times = result.times;
  StageClock clock(true);
  result.clips = 0;  // only the last attempt counts: retries depend on the thread's arena
  result.missedNeighbourPlanes = 0;
  if (start == CellStart::kBoxInside || start == CellStart::kBoxOutside) return BuildCellFromBox(choice, s, in, result);
  const MIntArray& startTriangles = start == CellStart::kWholeInput
                                       ? in.input.triangleVertices
                                       : in.cells.pieces->Piece(choice.piece).triangleVertices;
  if (startTriangles.length() / 3u >= kSeedArenaReserveFromTriangles) {
    ScratchArena::Reserve(kSeedArenaBytesPerStartTriangle * (startTriangles.length() / 3u));
  }
  ScratchArena::Reset();
  SeedMesh mesh;
  const bool read = start == CellStart::kWholeInput
                        ? ReadSeedMesh(in.input, mesh)
                        : ReadPieceMesh(in.cells.pieces->Piece(choice.piece), mesh.points, mesh.triangleVertices,
                                        mesh.capFlags);
  clock.Lap(&times.readMesh);
  if (!read) return SeedOutcome::kArenaExhausted;
  mesh.weld = in.startPairs->CarryFor(start == CellStart::kPiece ? choice.piece + 1 : 0, mesh.points);
  clock.Lap(&times.weld);

  int32_t planesApplied = 0;
  std::vector<uint8_t> spareMarkers;
  std::vector<int32_t> cutBy;
  const std::vector<MPlane> planes = CellPlanes(s, in.cells, &cutBy);
  clock.Lap(&times.cellPlanes);
  for (const MPlane& plane : planes) {
    ++result.clips;
    const bool left = ClipMeshByPlane(mesh.points, mesh.triangleVertices, mesh.capFlags, plane, &times, &mesh.weld);
    clock.Restart();  // the clip timed its own stages
    if (ScratchArena::Exhausted() || !RestartArenaKeepingMarkers(mesh, spareMarkers)) {
      return SeedOutcome::kArenaExhausted;
    }
    if (!left) return start == CellStart::kWholeInput ? SeedOutcome::kNothingLeft : SeedOutcome::kBoxUnproven;
    ++planesApplied;
  }
  if (start != CellStart::kWholeInput) {
    if (mesh.triangleVertices.length() < 3 || !ClearOfBoxFaces(mesh.points, choice.box)) {
      return SeedOutcome::kBoxUnproven;
    }
  }
  if (planesApplied == 0 || mesh.triangleVertices.length() < 3) return SeedOutcome::kNothingLeft;
  if (in.seedIndex) {
    // The added planes only cut the proven start further: the start stays sound.
    std::sort(cutBy.begin(), cutBy.end());
    const bool left = CutByMissedNeighbours(s, in, cutBy, mesh, result);
    clock.Restart();
    if (ScratchArena::Exhausted()) return SeedOutcome::kArenaExhausted;
    if (!left || mesh.triangleVertices.length() < 3) {
      return start == CellStart::kWholeInput ? SeedOutcome::kNothingLeft : SeedOutcome::kBoxUnproven;
    }
  }
  result.points = std::move(mesh.points);
  result.triangleVertices = std::move(mesh.triangleVertices);
  result.capFlags.assign(mesh.capFlags.items, mesh.capFlags.items + mesh.capFlags.num);
  return SeedOutcome::kEmitted;
}

// Cuts seed s from the start ChooseCellStart picks, or from the whole input
// when that start is not proven.
SeedOutcome CutSeedOnce(int32_t s, const FractureInputs& in, SeedResult& result) {
  const StartChoice choice = ChooseCellStart(s, in.cells);
  result.startUnproven = false;
  SeedOutcome outcome = SeedOutcome::kBoxUnproven;
  if (choice.start != CellStart::kWholeInput) outcome = CutSeedFrom(choice, s, in, result);
  if (outcome == SeedOutcome::kArenaExhausted) return outcome;
  // The clipper closes most cuts but not all; a start other than the whole input
  // must not leave a fragment open where the whole input would have closed it.
  if (outcome == SeedOutcome::kEmitted && !ClosedByPosition(result.points, result.triangleVertices)) {
    outcome = SeedOutcome::kBoxUnproven;
  }
  if (outcome != SeedOutcome::kBoxUnproven) {
    result.start = choice.start;
    return outcome;
  }
  result.start = CellStart::kWholeInput;
  result.startUnproven = choice.start != CellStart::kWholeInput;
  return CutSeedFrom(StartChoice{}, s, in, result);
}

// Cuts seed s; a seed whose tables do not fit gets the whole seed again in a
// block twice the size, up to the arena's growth limit: a large mesh would
// otherwise lose every fragment at the default capacity, and the user has no way
// to raise it. The larger block stays for the thread's later seeds.
SeedResult CutSeed(int32_t s, const FractureInputs& in) {
  SeedResult result;
  result.outcome = CutSeedOnce(s, in, result);
  while (result.outcome == SeedOutcome::kArenaExhausted && ScratchArena::Grow()) {
    ++result.arenaGrowths;
    result.outcome = CutSeedOnce(s, in, result);
  }
  return result;
}

// Whether seed p gets any cell plane: some tetrahedron around it has a
// circumsphere. A seed the tetrahedralization left out, or whose tetrahedra are
// all too flat, gives no fragment; it is left out of the seed index too, so that
// its neighbours' fragments take its space instead of stopping at its bisector.
bool HasCellPlanes(int32_t p, const List<Vec3d>& seeds, const List<List<int32_t>>& incidence,
                   const List<Tetrahedron>& tetrahedra) {
  for (const int32_t t : incidence[p]) {
    const Tetrahedron& tet = tetrahedra[t];
    Vec3d centre;
    double radius = 0.0;
    if (Circumsphere(seeds[tet.vertices[0]], seeds[tet.vertices[1]], seeds[tet.vertices[2]], seeds[tet.vertices[3]],
                     centre, radius)) {
      return true;
    }
  }
  return false;
}

// What the seed's outcome means for the user: a seed that gave nothing lies
// outside the input, lost its cell to the gap, or never had a cell.
SeedFate FateOf(int32_t s, SeedOutcome outcome, const List<Vec3d>& seeds, const List<List<int32_t>>& incidence,
                const List<Tetrahedron>& tetrahedra, const SurfaceIndex& surface, float shrinking) {
  if (outcome == SeedOutcome::kEmitted) return SeedFate::kFragment;
  if (outcome == SeedOutcome::kArenaExhausted) return SeedFate::kLostToArena;
  if (!HasCellPlanes(s, seeds, incidence, tetrahedra)) return SeedFate::kNoCell;
  const SurfaceIndex::Side side = surface.Closed() ? surface.SideOf(seeds[s]) : SurfaceIndex::Side::kUnsure;
  if (side == SurfaceIndex::Side::kOutside) return SeedFate::kOutside;
  if (side == SurfaceIndex::Side::kInside && shrinking > 0.0f) return SeedFate::kRemovedByGap;
  return SeedFate::kNothingLeft;
}

// The side of a cube of the input's volume shared among the seeds: about the
// size of a cell when the seeds fill the input evenly.
double TypicalCellSide(const InputCopy& input, int32_t seeds) {
  double volume = 0.0;
  for (unsigned t = 0; t + 2 < input.triangleVertices.length(); t += 3) {
    const MPoint& a = input.points[static_cast<unsigned>(input.triangleVertices[t])];
    const MPoint& b = input.points[static_cast<unsigned>(input.triangleVertices[t + 1])];
    const MPoint& c = input.points[static_cast<unsigned>(input.triangleVertices[t + 2])];
    volume += Dot(Vec3d(a.x, a.y, a.z), Cross(Vec3d(b.x, b.y, b.z), Vec3d(c.x, c.y, c.z))) / 6.0;
  }
  return seeds > 0 ? std::cbrt(std::fabs(volume) / seeds) : 0.0;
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
  if (!settings.frame.IsIdentity()) {
    for (MPoint& p : input.points.values()) {
      const Vec3d working = settings.frame.ToWorking(Vec3d(p.x, p.y, p.z));
      p = MPoint(working.x, working.y, working.z);
    }
  }
  MIntArray triangleCounts;
  inputMesh.getTriangles(triangleCounts, input.triangleVertices);
  clock.Lap(&times.readMesh);
  const int threads = settings.threads;
  std::optional<SurfaceIndex> surface;
  std::optional<InputPieces> pieces;
  std::optional<SeedIndex> seedIndex;
  if (!settings.delaunayPlanesOnly) {
    std::vector<int32_t> withCells;
    for (int32_t p = 0; p < seeds.num; ++p) {
      if (HasCellPlanes(p, seeds, incidence, tetrahedra)) withCells.push_back(p);
    }
    seedIndex.emplace(seeds, std::move(withCells));
  }
  clock.Lap(&times.cellPlanes);
  FractureInputs in{input, {seeds, tetrahedra, incidence, shrinking, nullptr, nullptr},
                    seedIndex ? &*seedIndex : nullptr};
  // The surface index also tells, for a seed that gave nothing, on which side it lies.
  // It and its crossing count need nothing of the pieces, nor the pieces of them,
  // so with workers to spare both are built at once: on a large input each takes a
  // good part of a second, and the first cuts of the pieces keep only a core or
  // two busy.
  const bool closed = ClosedByIndex(input.triangleVertices, input.points.length());
  const auto indexSurface = [&] {
    surface.emplace(input.points, input.triangleVertices, closed);
    report.crossingTrianglePairs = surface->CountCrossingPairs(threads);
  };
  const bool cutPieces = !settings.wholeInputForEveryCell && closed;
  std::exception_ptr indexFailure;
  {
    std::jthread indexing;
    if (threads > 1 && cutPieces) {
      indexing = std::jthread([&] {
        try {
          indexSurface();
        } catch (...) {
          indexFailure = std::current_exception();
        }
      });
    } else {
      indexSurface();
    }
    if (cutPieces) {
      const double overlap = kPieceOverlap * TypicalCellSide(input, seeds.num - 4) + 2.0 * kCellBoxMargin;
      pieces.emplace(input.points, input.triangleVertices, kCellBoxMargin, overlap, threads);
      in.cells.pieces = &*pieces;
    }
  }
  if (indexFailure) std::rethrow_exception(indexFailure);
  if (!settings.wholeInputForEveryCell) in.cells.surface = &*surface;
  clock.Lap(&times.pieces);
  StartWeldPairs startPairs(pieces ? pieces->Count() + 1 : 1);
  if (pieces) {
    startPairs.Provide(0, pieces->Piece(0).weldPairs);  // the root's are the input's
    for (int32_t i = 1; i < pieces->Count(); ++i) startPairs.Provide(i + 1, pieces->Piece(i).weldPairs);
  }
  in.startPairs = &startPairs;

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
        if (result.start == CellStart::kPiece) ++report.cellsFromPiece;
        if (result.startUnproven) ++report.startsUnproven;
        if (result.missedNeighbourPlanes > 0 && result.outcome == SeedOutcome::kEmitted) {
          ++report.cellsMissingNeighbours;
        }
        report.missedNeighbourPlanes += result.missedNeighbourPlanes;
        times += result.times;
        report.fates.push_back(FateOf(s, result.outcome, seeds, incidence, tetrahedra, *surface, shrinking));
        if (result.outcome == SeedOutcome::kEmitted) {
          clock.Restart();
          EmitFragment(settings.seedNames ? (*settings.seedNames)[s] : s, result, settings.frame);
          ++report.fragments;
          clock.Lap(&times.emit);
        }
        if (progress) MProgressWindow::advanceProgress(1);
      });
  if (progress) MProgressWindow::endProgress();
  return report;
}
