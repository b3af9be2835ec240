// The tool's own mesh records: an indexed triangle mesh and a fragment (a mesh
// with one cap flag per triangle and the seed it came from), plus the measures
// the report and the writers need.
//
// Meshes are plain lists linked by index. Measures assume nothing about the
// mesh: an open or inconsistently wound mesh gives a volume that means little,
// which is why IsClosed exists and the report shows both.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/Vec.h"
#include "post/MassProperties.h"

namespace app {

struct TriangleMesh {
  std::vector<Vec3d> points;
  std::vector<std::array<int, 3>> triangles;  // indices into points, counter-clockwise seen from outside
};

struct Fragment {
  int seedIndex = -1;              // index into the seed list, super-tetrahedron corners after the seeds
  TriangleMesh mesh;               // welded and compacted: every point is used by a triangle
  std::vector<uint8_t> capFlags;   // one per triangle: 1 for a cap (cut) triangle, 0 for original surface
  // One per triangle when the input has surface attributes (else empty): the
  // chart (attributes/Charts.h: its first input triangle) of the input
  // triangle a surface triangle lies in, -1 for caps.
  std::vector<int32_t> sourceTriangles;
  int level = 0;                   // 0: cut from the input; k: from a fragment of level k - 1 fractured again
  std::optional<post::MassProperties> physics;  // rigid-body data, once the tool's post steps ran
};

struct Box {
  Vec3d min;
  Vec3d max;
  Vec3d Center() const { return (min + max) * 0.5; }
  Vec3d Size() const { return max - min; }
};

// Box of the points; a zero box at the origin when there are none.
Box ComputeBox(const std::vector<Vec3d>& points);

// Merges points with bit-identical coordinates (0 and -0 count as equal), keeps
// the first occurrence's order, drops points no triangle uses and triangles that
// repeat an index after merging. flags, when given, is kept in step with the
// triangles. Returns the number of triangles dropped.
int WeldByPosition(TriangleMesh& mesh, std::vector<uint8_t>* flags = nullptr);

// Drops points that no triangle uses and numbers the others in order of first
// use, as WeldByPosition does, without merging any.
void DropUnusedPoints(TriangleMesh& mesh);

// Signed volume enclosed by the triangles (positive for an outward-wound closed mesh).
double SignedVolume(const TriangleMesh& mesh);

// Centre of mass of the enclosed solid; falls back to the area-weighted surface
// centroid when the volume is too small to divide by (flat or open meshes).
Vec3d Centroid(const TriangleMesh& mesh);

// Number of directed edges that break closedness: an edge used more than once in
// the same direction, or without exactly one use in the opposite direction.
// Edges are looked up among those leaving their end points.
int CountBadEdges(const TriangleMesh& mesh);

// The same count from all directed edges sorted together and searched: the
// plain method, kept as the reference CountBadEdges is tested against, and
// used for triangles that name points the mesh does not have.
int CountBadEdgesBySorting(const TriangleMesh& mesh);

// A shell of cut faces only that encloses nothing (|volume| at most 1e-9 of its
// box diagonal cubed): two caps of one cut lying back to back, which the
// clipping can leave where a cell only grazes the surface. No piece of the solid.
bool IsEmptyCapShell(const Fragment& fragment);

// Every edge is shared by exactly two triangles in opposite directions.
inline bool IsClosed(const TriangleMesh& mesh) { return !mesh.triangles.empty() && CountBadEdges(mesh) == 0; }

// The shells of a mesh: its triangles grouped by shared points, numbered in
// order of their first triangle. Returns the number of shells.
int FindShells(const TriangleMesh& mesh, std::vector<int>& shellOfTriangle);

// Winding number of a closed surface (the triangles listed) around a point:
// +1 inside an outward-wound shell, -1 inside an inward-wound one, 0 outside,
// about +-0.5 on the surface.
double WindingNumber(const TriangleMesh& mesh, const std::vector<int>& triangles, const Vec3d& point);

struct ShellOrientation {
  int shells = 0;             // every shell of the mesh
  int closedShells = 0;       // those that are closed, whose orientation can be told
  std::vector<int> turned;    // 0-based numbers (FindShells) of the shells turned outward
};

// Turns closed shells that face the wrong way. A shell that lies inside no
// other must enclose a positive volume; a shell nested inside others may face
// either way (inwards a cavity, outwards a solid within a solid) and is turned
// only with its outermost container, since turning the whole nest keeps every
// shell's meaning. Nesting is decided by the winding number of the enclosing
// shell at a point just inside the enclosed one, tried only where one shell's
// box holds the other's; shells that touch (neighbouring fragments sharing a
// face) are not nested. Open shells and shells of zero volume are left alone.
ShellOrientation TurnShellsOutward(TriangleMesh& mesh);

// The solids of a mesh, each its own compact mesh: every closed shell with the
// shells nested inside it (cavities, solids within solids), grouped under their
// outermost container; an open or flat shell is a solid of its own. Solids come
// in the order of their first triangle, triangles in their mesh order.
std::vector<TriangleMesh> SplitIntoSolids(const TriangleMesh& mesh);

}  // namespace app
