// Voronoi fracture of a closed triangle mesh: for every point of a tetrahedralized
// seed list, the mesh is cut by the point's cell planes one after the other, each
// cut is closed by a cap, and what is left becomes a new mesh in the scene.
//
// Stages, each usable alone:
//   cell planes   BuildIncidence, CollectNeighbours, CellPlane (Circumsphere), and
//                 the bisectors of seeds the tetrahedralization missed as
//                 neighbours (MissedNeighbours.h, over a SeedIndex)
//   clipping      ClipMeshByPlane (edge splits, cap assembly, discard, weld)
//   driver        FractureMesh (per seed: reset the arena, read the mesh, clip, emit)
//
// Tolerances are absolute distances in working units (fracture/Tolerances.h):
// settings.frame maps the input into them as it is read and every fragment back
// to the scene as it is emitted; the seeds, tetrahedra and shrinking come in
// that frame already. The fracture node picks the frame from the mesh and the
// seeds (ChooseFractureFrame, core/WorkingFrame.h) so that a typical cell spans
// about 32 units, whatever the scene's units and however far from its origin.
// The driver may cut seeds on worker threads, each with a ScratchArena of its
// own; the caller opens and closes the arena of its thread, and everything that
// touches the scene runs on it.
//
// Not handled: open or self-intersecting input meshes (fragments are then not
// closed). The rim merges (0.01 in space, 0.02 in the plane) and the weld (0.02)
// move points in every fragment on its own, and always cut corners of its convex
// cell, so fragments lose volume, about fourfold less each time the working
// cells double. In the node's frame, with shrinking 0, the fragment volumes add
// up to the input's within 4e-5 from 30 to 2000 seeds (bench/app/VolumeBench.cpp:
// the peer kit's cube, icosphere, monkey head and torus with their 100, 500 and
// 2000 seeds lose 2.9e-6 to 1.4e-5; the elephant, the hinge and the cylinder of
// ../shared/meshes with 30 to 2000 sampled seeds 2.2e-6 to 3.8e-5, the most on
// the hinge at 1000 seeds; the monkey head's 2000 seeds lose the same 6.7e-6 at
// 1e5 from the origin, 6.5e-6 at x1e-3 and 4.9e-6 at x1e4). With the identity
// frame the tolerances act in scene units: cells 1.5 units across lose about
// 1e-3.
#pragma once

#include <cstdint>
#include <vector>

#include "core/List.h"
#include "core/Vec.h"
#include "core/WorkingFrame.h"
#include "delaunay/Tetrahedron.h"
#include "fracture/WeldCarry.h"
#include "maya/MFnMesh.h"
#include "maya/MIntArray.h"
#include "maya/MPlane.h"
#include "maya/MPointArray.h"

// Seconds spent in each stage, summed over all clips of a call.
struct FractureStageTimes {
  double cellPlanes = 0.0;  // incidence, neighbours and planes
  double readMesh = 0.0;    // reading the input mesh once and copying it for every seed
  double split = 0.0;       // bounding box, edge table and edge splits
  double cap = 0.0;         // cap assembly including the triangulation
  double discard = 0.0;     // dropping the far side
  double weld = 0.0;        // finding, resolving and applying weld pairs
  double seal = 0.0;        // splitting triangles along flat holes, unpinching edges
  double emit = 0.0;        // creating the fragment meshes in the scene
  double pieces = 0.0;      // indexing the input surface, checking it for crossings, cutting it into pieces

  FractureStageTimes& operator+=(const FractureStageTimes& o) {
    cellPlanes += o.cellPlanes;
    readMesh += o.readMesh;
    split += o.split;
    cap += o.cap;
    discard += o.discard;
    weld += o.weld;
    seal += o.seal;
    emit += o.emit;
    pieces += o.pieces;
    return *this;
  }
};

// What became of one point of the seed list.
enum class SeedFate : uint8_t {
  kFragment,      // a fragment was emitted
  kOutside,       // nothing left, and the seed lies outside the (closed) input
  kRemovedByGap,  // nothing left inside the input: the gap took all of its cell
  kNoCell,        // no cell plane: the tetrahedralization left it out or its tetrahedra are all flat
  kNothingLeft,   // nothing left although the seed lies inside, or the input is open
  kLostToArena,   // its tables did not fit even the largest arena
};

struct FractureReport {
  std::vector<SeedFate> fates;  // one per entry of the seed list, corners included
  int fragments = 0;         // meshes added to the scene
  int seedsLostToArena = 0;  // seeds dropped because even the largest arena ran out
  // Times a seed ran out of its arena and was cut again from scratch in one twice
  // the size; the blocks a seed is given before its cut, sized to its start, are
  // not counted.
  int arenaGrowths = 0;
  int cellsFromBox = 0;      // cells inside the input cut from their box alone
  int cellsOutside = 0;      // cells shown to lie outside the input without cutting it
  int cellsFromPiece = 0;    // cells cut from a piece of the input
  int startsUnproven = 0;    // cells cut again from the whole input after another start
  int cellsMissingNeighbours = 0;  // fragments cut further by seeds their Delaunay neighbours missed
  int64_t missedNeighbourPlanes = 0;  // bisector planes those cuts added
  int64_t clips = 0;         // ClipMeshByPlane calls, of the last attempt of every seed
  // Pairs of input triangles that pass through each other (SurfaceIndex::
  // CountCrossingPairs; closed inputs only): where the input intersects itself
  // it bounds no solid, and fragments cut there may come out open.
  int64_t crossingTrianglePairs = 0;
  FractureStageTimes times;
};

// Fractures inputMesh into one new scene mesh per non-empty Voronoi cell.
//
// seeds: the seed points followed by the four super-tetrahedron corners that the
//   tetrahedralization appended; every entry, corners included, is treated as a
//   seed in list order. tetrahedra: the tetrahedralization of those points (live
//   records and dead holes; records naming a point outside the list are skipped).
// shrinking: each cell plane is moved this far towards its seed, leaving a gap of
//   twice it between neighbouring fragments (negative values make them overlap).
// seeds, tetrahedra and shrinking are in settings.frame's working units.
// The input mesh is read once in world space and mapped into settings.frame;
// for every seed the arena is reset,
// the seed starts from a copy of that read and it is clipped by the seed's
// planes in neighbour order; the first clip that leaves nothing ends the seed. A
// fragment is created with MFnMesh::create under a new transform named
// "seed<index>Fragment" (the host appends a number when the name is taken),
// polygon i being triangle i; its cap triangles are extracted from the rest and
// carry their face normal as face-vertex normal at each corner. Vertex positions
// are the clipping's working positions mapped back to world space, including
// points that the weld merged away and no triangle uses.
// Before its cut, a seed starting from a large mesh (4096 triangles or more) has
// its arena reopened larger when the size of that mesh says it will not fit
// (ScratchArena::Reserve, up to ScratchArena::GrowthLimit()). A seed whose arena still runs out anywhere is
// cut again from scratch in an arena reopened at twice the capacity (counted in
// arenaGrowths), up to the same limit; only a seed that does not fit even there
// yields no fragment and is counted in seedsLostToArena. Which seeds fit depends
// only on the largest block they may grow to. The larger arena stays for the
// later seeds of the same thread.
// On a closed input, a cell that cannot reach most of the input is not cut from
// all of it: a cell inside the input starts from its own box, a cell outside
// gives nothing, and a cell near the surface starts from the smallest piece of
// the input (cut once per call into nested boxes) that holds all it can reach
// (CellStart.h). Each such start is proven by what the cut leaves, and a start
// that leaves a fragment open is given up; the cell is then, as the
// super-tetrahedron corners always are, cut from the whole input. Such a
// fragment is the same solid the whole input gives, triangulated differently.
// settings.threads: with 1 every seed is cut on the calling thread in its arena (no
//   thread is started); with more, that many workers cut seeds, each in an arena
//   opened at the caller's capacity and closed when it is done, while the caller
//   emits the fragments in seed order. Scene, fragments and every count but
//   arenaGrowths are the same for any thread count; stage times are summed over
//   the workers (thread-seconds). Progress is reported per emitted seed through
//   MProgressWindow when it can be reserved.
// Missed neighbours: where the tetrahedralization is not Delaunay (grids,
// lattices, co-spherical seeds), a seed's Delaunay neighbours can miss a true
// Voronoi neighbour. After its cell planes, every fragment is checked against
// the nearest seeds of its vertices (MissedNeighbours.h) and cut by the bisector
// of each seed a vertex lies beyond by more than kNearerSeedTolerance, round
// after round, each seed once. Seeds without a cell (left out by the
// tetrahedralization, or all their tetrahedra too flat for a circumsphere) are
// not counted as seeds there, so their neighbours take their space. Fragments
// of seeds in general position pass the check uncut.
struct FractureSettings {
  int threads = 1;
  // Every cell cut from the whole input, the literal way, instead of starting
  // cells that the input surface does not reach from their box (see below).
  bool wholeInputForEveryCell = false;
  // Cells cut by their Delaunay neighbours' planes alone, without the check for
  // missed neighbours: the fragments as the tetrahedralization gives them.
  bool delaunayPlanesOnly = false;
  // Entry s: the index fragment s is named after ("seed<index>Fragment"), one
  // per point of the seed list, corners included (SeedMerge.h keeps the names of
  // a list before its merge); null: s itself.
  const List<int32_t>* seedNames = nullptr;
  // The frame the seeds, the tetrahedra and shrinking are in (core/WorkingFrame.h):
  // the input is mapped into it as it is read and every fragment back to the
  // scene as it is emitted. The identity leaves both as the host gives them.
  WorkingFrame frame = {};
};

FractureReport FractureMesh(const List<Vec3d>& seeds, const List<Tetrahedron>& tetrahedra, float shrinking,
                            MFnMesh& inputMesh, const FractureSettings& settings = {});

// Vertex-to-tetrahedra incidence: entry p lists, ascending, the live tetrahedra
// having point p as a corner. The outer list gets num = size = pointCount.
void BuildIncidence(int32_t pointCount, const List<Tetrahedron>& tetrahedra, List<List<int32_t>>& incidence);

// The Delaunay neighbours of a seed in order of discovery: for each tetrahedron
// around it and each face containing it, the face's two other corners, each point
// once. The list is emptied first (its storage is kept).
void CollectNeighbours(int32_t seed, const List<List<int32_t>>& incidence, const List<Tetrahedron>& tetrahedra,
                       List<int32_t>& neighbours);

// The cell plane between seed and neighbour: unit normal from the seed towards the
// neighbour, through the circumcentre of the smallest-radius tetrahedron around
// the seed that has both as corners (ties to the first in incidence order), moved
// `shrinking` towards the seed. The signed distance (directedDistance) is
// positive on the neighbour's side. False (plane untouched) when no such
// tetrahedron has a circumsphere. A neighbour at the seed's own position gives a
// zero normal and offset `shrinking`.
bool CellPlane(int32_t seed, int32_t neighbour, const List<Vec3d>& points, const List<List<int32_t>>& incidence,
               const List<Tetrahedron>& tetrahedra, float shrinking, MPlane& plane);

// Circumcentre and circumradius of a tetrahedron from determinants of its
// corners. False, outputs untouched, when |Det4| of the (x, y, z, 1) rows is below
// 0.00001 (six times the volume, an absolute threshold in cubic scene units).
bool Circumsphere(const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& d, Vec3d& centre, double& radius);

// Cuts the working mesh by a plane and keeps the side with signed distance at
// most 0.0001, closing the cut with cap triangles (marker 1 in capFlags).
//
// points, triangleVertices (three point indices per triangle) and capFlags (one
// marker per triangle) are changed in place. Steps: a mesh whose bounding box
// (of all points) lies on one side is left untouched; otherwise crossing edges
// are split, the cap is assembled (rim vertices the cap merges are merged in the
// whole mesh), everything beyond the plane is dropped, and points at most 0.02
// apart are welded (anywhere in the mesh, chains resolved, collapsed triangles
// and the zero-volume fins a merge leaves removed), the flat holes that the
// merges leave along the rim are sealed by splitting the triangle beside them,
// and edges near the cut that the merges pinched (four triangles on one edge)
// are undone by flipping the flatter pair of their triangles.
// True: at least one triangle is left, or the mesh lies wholly on the kept side.
// False: no triangles, wholly beyond the plane, nothing survived, or the scratch
// arena ran out (then ScratchArena::Exhausted() is raised; point indices stay
// valid but the markers may be out of step, so the mesh is to be discarded).
// times, when given, accumulates the split, cap, discard, weld and seal seconds.
// carry, when given, is the mesh's own record of its weld pairs (WeldCarry.h):
// the weld then searches only near the cut when the record knows the mesh, and
// leaves the pairs of this clip in it. The result is the same either way.
bool ClipMeshByPlane(MPointArray& points, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags,
                     const MPlane& plane, FractureStageTimes* times = nullptr, WeldCarry* carry = nullptr);
