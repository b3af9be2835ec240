// The fracture driver: one fresh copy of the input mesh per seed, clipped by the
// seed's cell planes in neighbour order, emitted as a scene mesh when something
// is left.
//
// Invariant between clips: capFlags holds one marker per triangle. A seed whose
// arena runs out (flag list, clip tables or cap tables) is abandoned at once and
// counted; the next seed starts from a reset arena and the full mesh again.
#include <cstring>
#include <string>

#include "core/ScratchArena.h"
#include "fracture/Fracture.h"
#include "fracture/StageClock.h"
#include "maya/MFnDependencyNode.h"
#include "maya/MFnMeshData.h"
#include "maya/MGlobal.h"
#include "maya/MProgressWindow.h"
#include "maya/MString.h"

namespace {

constexpr int32_t kNeighbourGranularity = 32;

// Working mesh of one seed.
struct SeedMesh {
  MPointArray points;
  MIntArray triangleVertices;
  ArenaList<uint8_t> capFlags;
};

// Reads the mesh in world space and gives every triangle marker 0; the marker
// list has num, size and granularity all equal to the triangle count (no
// storage when there is no triangle). False when the arena cannot hold it.
bool ReadSeedMesh(MFnMesh& inputMesh, SeedMesh& mesh) {
  inputMesh.getPoints(mesh.points, MSpace::kWorld);
  MIntArray triangleCounts;
  inputMesh.getTriangles(triangleCounts, mesh.triangleVertices);
  const int32_t triangles = static_cast<int32_t>(mesh.triangleVertices.length() / 3u);
  mesh.capFlags.granularity = triangles;
  if (!mesh.capFlags.Resize(triangles)) return false;
  mesh.capFlags.num = triangles;
  if (triangles > 0) std::memset(mesh.capFlags.items, 0, static_cast<size_t>(triangles));
  return true;
}

// Creates the fragment mesh under a new transform named after the seed, splits the
// cap faces off and gives them flat normals.
void EmitFragment(int32_t seed, const SeedMesh& mesh) {
  const int triangles = static_cast<int>(mesh.triangleVertices.length() / 3u);
  MFnMeshData dataFn;
  MObject data = dataFn.create();
  const MIntArray counts(static_cast<unsigned>(triangles), 3);
  MFnMesh meshFn(data);
  MObject transform = meshFn.create(static_cast<int>(mesh.points.length()), triangles, mesh.points, counts,
                                    mesh.triangleVertices, MObject::kNullObj);
  MFnDependencyNode(transform).setName(MString("seed") + MString(std::to_string(seed)) + "Fragment");
  transform = MObject();

  MIntArray capFaces;
  for (int32_t i = 0; i < mesh.capFlags.num; ++i) {
    if (mesh.capFlags[i] != 0) capFaces.append(i);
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

enum class SeedOutcome { kEmitted, kNothingLeft, kArenaExhausted };

// Cuts one fresh copy of the mesh by the cell planes of seed s and emits what is left.
SeedOutcome CutSeed(int32_t s, const List<Vec3d>& seeds, const List<Tetrahedron>& tetrahedra,
                    const List<List<int32_t>>& incidence, List<int32_t>& neighbours, float shrinking,
                    MFnMesh& inputMesh, FractureReport& report, StageClock& clock) {
  FractureStageTimes& times = report.times;
  ScratchArena::Reset();
  SeedMesh mesh;
  const bool read = ReadSeedMesh(inputMesh, mesh);
  clock.Lap(&times.readMesh);
  if (!read) return SeedOutcome::kArenaExhausted;

  int32_t planesApplied = 0;
  CollectNeighbours(s, incidence, tetrahedra, neighbours);
  for (const int32_t k : neighbours) {
    MPlane plane;
    const bool hasPlane = CellPlane(s, k, seeds, incidence, tetrahedra, shrinking, plane);
    clock.Lap(&times.cellPlanes);
    if (!hasPlane) continue;
    ++report.clips;
    const bool left = ClipMeshByPlane(mesh.points, mesh.triangleVertices, mesh.capFlags, plane, &times);
    clock.Restart();  // the clip timed its own stages
    if (ScratchArena::Exhausted()) return SeedOutcome::kArenaExhausted;
    if (!left) return SeedOutcome::kNothingLeft;
    ++planesApplied;
  }
  if (planesApplied == 0 || mesh.triangleVertices.length() < 3) return SeedOutcome::kNothingLeft;
  EmitFragment(s, mesh);
  ++report.fragments;
  clock.Lap(&times.emit);
  return SeedOutcome::kEmitted;
}

}  // namespace

FractureReport FractureMesh(const List<Vec3d>& seeds, const List<Tetrahedron>& tetrahedra, float shrinking,
                            MFnMesh& inputMesh) {
  FractureReport report;
  const int32_t maxArenaCapacity = ScratchArena::GrowthLimit();
  FractureStageTimes& times = report.times;
  StageClock clock(true);
  List<List<int32_t>> incidence;
  BuildIncidence(seeds.num, tetrahedra, incidence);
  List<int32_t> neighbours(kNeighbourGranularity);
  clock.Lap(&times.cellPlanes);

  const bool progress = MProgressWindow::reserve();
  if (progress) {
    MProgressWindow::setProgressRange(0, seeds.num);
    MProgressWindow::startProgress();
  }
  for (int32_t s = 0; s < seeds.num; ++s) {
    SeedOutcome outcome = CutSeed(s, seeds, tetrahedra, incidence, neighbours, shrinking, inputMesh, report, clock);
    // A seed whose tables do not fit gets the whole seed again in a block twice
    // the size, up to the arena's growth limit: a large mesh would otherwise lose every
    // fragment at the default capacity, and the user has no way to raise it.
    while (outcome == SeedOutcome::kArenaExhausted && ScratchArena::Capacity() < maxArenaCapacity) {
      const int32_t capacity = ScratchArena::Capacity();
      const int32_t larger = capacity > maxArenaCapacity / 2 ? maxArenaCapacity : 2 * capacity;
      if (!ScratchArena::Open(larger)) {
        ScratchArena::Open(capacity);
        break;
      }
      ++report.arenaGrowths;
      outcome = CutSeed(s, seeds, tetrahedra, incidence, neighbours, shrinking, inputMesh, report, clock);
    }
    if (outcome == SeedOutcome::kArenaExhausted) ++report.seedsLostToArena;
    if (progress) MProgressWindow::advanceProgress(1);
  }
  if (progress) MProgressWindow::endProgress();
  return report;
}
