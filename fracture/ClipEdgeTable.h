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
// All storage comes from the scratch arena. Every function returns false only
// when the arena ran out; the table and the mesh are then to be thrown away.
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

struct ClipEdgeTable {
  ArenaList<ClipEdge> edges{512};
  // One entry per point index; entries of input points have granularity 16,
  // entries of points inserted by splits granularity 32.
  ArenaList<ArenaList<int32_t>> vertexEdges{512};
};

// Builds the table of a mesh of pointCount points. The edge list's capacity is
// reserved up front at 3T rounded up to a multiple of 512.
//
// needed (one mark per point), when given: only the edges with a marked end are
// recorded, from the triangles with a marked corner. The entry of a marked point
// then lists the records of the whole-mesh table in the same order (its edges
// come from those triangles only, seen in the same order), with other ids, and
// each record has the same fields; the entries of other points are partial and
// must not be read. The splits read only the entries of crossing-edge ends and
// the cap assembly those of points on the plane, so marking them gives those
// steps the very result of the whole table. The capacity is then reserved for
// the edges of the marked triangles.
bool BuildClipEdgeTable(const MIntArray& triangleVertices, int32_t pointCount, ClipEdgeTable& table,
                        const std::vector<char>* needed = nullptr);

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
