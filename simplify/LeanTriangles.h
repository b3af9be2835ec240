// Lean triangles: a closed fragment re-triangulated with as few triangles as its
// shape needs.
//
// The fracture leaves every cut as the triangulation of all the points the
// earlier cuts put on its rim, so caps carry long runs of collinear points and
// sliver triangles. Here neighbouring coplanar triangles of one material are
// merged into planar regions, the vertices inside a region and those on a
// straight run of the crease between two regions are dropped, and each region
// is triangulated again from the corners of its boundary loops (the cap
// triangulation, holes included). A vertex is dropped from every region that
// has it or from none, so no T-junction appears.
//
// Nothing is taken on trust: a region whose new triangles do not cover its
// boundary exactly keeps its own triangles (and so every vertex on its
// boundary), and a mesh that would come out open, or whose volume would move by
// more than kLeanVolumeTolerance of itself, is left exactly as it was.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/Vec.h"

struct LeanMesh {
  std::vector<Vec3d> points;
  std::vector<std::array<int32_t, 3>> triangles;  // counter-clockwise seen from outside
  std::vector<int32_t> materials;                 // one key per triangle (a material, a source chart); regions never mix keys
};

// Coplanarity and collinearity are decided within this fraction of the mesh's
// box diagonal: far below what a cut can place (the fracture's merges are about
// 1e-3 of a typical fragment), far above the rounding of the cut points.
inline constexpr double kLeanDistanceFraction = 1e-9;
// The largest relative change of the enclosed volume a lean mesh may show.
inline constexpr double kLeanVolumeTolerance = 1e-9;

struct LeanResult {
  bool changed = false;       // false: the mesh was left exactly as it was
  int32_t regions = 0;        // planar regions found
  int32_t keptRegions = 0;    // regions that kept their own triangles
  int32_t trianglesBefore = 0;
  int32_t trianglesAfter = 0;
};

// Makes `mesh` lean in place (see above). Meshes that are not closed by index
// are left as they are. Uses the calling thread's scratch arena for the
// triangulations: it opens one for the call and closes it, so no arena may be
// open on the thread (the mesh is then left as it is).
LeanResult MakeLean(LeanMesh& mesh);
