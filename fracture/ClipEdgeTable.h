// The clipper's edge table and the edge splits that keep it current.
//
// One `ClipEdge` per undirected edge of the working triangle mesh, with the
// triangle on each side named by the direction in which it runs along the edge,
// and per point the ids of the edges touching it. After building and after every
// split each edge of a consistently oriented mesh is described by exactly one
// record listed in the entries of both its ends. A second triangle running an
// edge in the same direction, or a third triangle on an edge, gets a record of
// its own; such non-manifold edges are split as far as the table finds them.
//
// The table's storage comes from the scratch arena (the marks are the
// caller's). Every function returns false only when the arena ran out; the
// table and the mesh are then to be thrown away.
#pragma once

#include <cstdint>
#include <vector>

#include "core/List.h"
#include "maya/MIntArray.h"
#include "maya/MPlane.h"
#include "maya/MPointArray.h"

struct ClipEdge {
  int32_t from;
  int32_t to;
  int32_t face;      // the triangle that runs from -> to
  int32_t twinFace;  // the triangle that runs to -> from, -1 for a border edge
};

// The points a table of marked points keeps lists for, chosen before it is built.
struct MarkedPoints {
  std::vector<uint8_t> listed;  // per point: 1 when marked
  std::vector<int32_t> slotOf;  // per marked point: the slot of its list (others: anything)
  int32_t count = 0;            // slots given, 0 .. count - 1
  int32_t splitsAtMost = 0;     // a bound on the points the splits will append
  std::vector<int32_t> touching;  // the build's own: the triangles with a marked corner

  void Mark(int32_t point) {
    const size_t i = static_cast<size_t>(point);
    if (listed[i]) return;
    listed[i] = 1;
    slotOf[i] = count++;
  }
};

// Per point, the ids of the edges touching it. A whole-mesh table keeps one list
// per point, at the point's index. A table of marked points keeps lists only for
// the marked points, at their slots, and for the points the splits append, from
// slot `firstSplitSlot` on in order: appending to the list of a point without one
// does nothing, and reading it is not allowed.
struct VertexEdgeLists {
  ArenaList<ArenaList<int32_t>> lists{512};
  const MarkedPoints* marked = nullptr;  // null: a whole-mesh table
  int32_t markablePoints = 0;            // the points `marked` covers
  int32_t firstSplitSlot = 0;

  // -1: the point has no list.
  int32_t SlotOf(int32_t point) const {
    if (marked == nullptr) return point;
    if (point >= markablePoints) return firstSplitSlot + (point - markablePoints);
    const size_t i = static_cast<size_t>(point);
    return marked->listed[i] ? marked->slotOf[i] : -1;
  }
  ArenaList<int32_t>& operator[](int32_t point) { return lists[SlotOf(point)]; }
  const ArenaList<int32_t>& operator[](int32_t point) const { return lists[SlotOf(point)]; }
  // False only when the arena ran out.
  bool AppendTo(int32_t point, int32_t id) {
    const int32_t slot = SlotOf(point);
    return slot < 0 || lists[slot].Append(id) >= 0;
  }
};

struct ClipEdgeTable {
  ArenaList<ClipEdge> edges{512};
  // Entries of input points have granularity 16, entries of points inserted by
  // splits granularity 32.
  VertexEdgeLists vertexEdges;
};

// Builds the table of a mesh of pointCount points. The edge list's capacity is
// reserved up front at 3T rounded up to a multiple of 512.
//
// marked, when given: only the edges with a marked end are recorded, from the
// triangles with a marked corner, and only the marked points get lists. The list
// of a marked point then holds the records of the whole-mesh table in the same
// order (its edges come from those triangles only, seen in the same order), with
// other ids, and each record has the same fields. The splits read only the lists
// of crossing-edge ends and the cap assembly those of points on the plane, so
// marking them gives those steps the very result of the whole table. The
// capacities are then reserved for the edges of the marked triangles and what
// marked->splitsAtMost splits add, so that the splits never move the table. The
// table reads `marked` until it is dropped.
bool BuildClipEdgeTable(const MIntArray& triangleVertices, int32_t pointCount, ClipEdgeTable& table,
                        MarkedPoints* marked = nullptr);

// Splits every edge of triangle j whose ends lie strictly on opposite sides of
// the band around the plane. The three corner indices and their signed distances
// are read once, before any split; the table then locates the current triangles
// along each edge. New triangles copy the marker of their parent.
bool SplitCrossingEdges(int32_t j, MPointArray& points, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags,
                        const MPlane& plane, ClipEdgeTable& table);

// Inserts the point that divides a-b in the ratio |deltaA| : |deltaB| and splits
// every table edge joining a and b at it: two triangles on an edge become four,
// a border edge's one becomes two, all keeping their orientation.
bool SplitEdge(int32_t a, int32_t b, double deltaA, double deltaB, MPointArray& points, MIntArray& triangleVertices,
               ArenaList<uint8_t>& capFlags, ClipEdgeTable& table);
