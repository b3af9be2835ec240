// Unpinching of edges that the merges of a cut left with four triangles.
//
// A rim merge or the weld can move a rim vertex onto a vertex beside it that is
// joined to a common neighbour by another sheet of the surface: a cap diagonal
// and a side edge, or two side edges, become one edge u-v run twice in each
// direction. The solid is then watertight but pinched along u-v. Each of the two
// sheets through the edge is a pair of triangles (one running u->v, one v->u)
// forming a quad; flipping the diagonal of the flatter such quad takes the edge
// out of that sheet and leaves one triangle on each side of u-v.
//
// A flip is made only when it moves the surface by at most kPinchFlatness on
// average (the volume between old and new pair over their area), convex as seen
// along its normal (both new triangles face the way the pair faced) and its
// other diagonal is no edge yet. Failing that, a pair whose other diagonal is an
// edge of a third triangle that closes a thin tetrahedron with it (a slab of the
// solid pinched by the weld) is flipped under the same flatness limit and the
// tetrahedron squashed out. Pinches that neither can undo stay, and so do solids
// of the input that touch along an edge.
#pragma once

#include <cstdint>
#include <vector>

#include "core/List.h"
#include "maya/MIntArray.h"
#include "maya/MPlane.h"
#include "maya/MPointArray.h"

// A triangle running an edge from -> to; ordered by from, to, then triangle.
struct DirectedRun {
  int32_t from, to, triangle;
  friend bool operator<(const DirectedRun& l, const DirectedRun& r) {
    return l.from != r.from ? l.from < r.from : l.to != r.to ? l.to < r.to : l.triangle < r.triangle;
  }
};

// Flips the flatter sheet at every edge with an end within kSealReach of `plane`
// that two triangles run in each direction. Flipped triangles keep their slots
// (and so their markers) and orientation; a squash drops two triangles with their
// markers. Returns the number of flips and squashes. An edge whose runs one
// way are not exactly two is passed over by its group's length; literal: by a
// search for them, and the edges a flip must not make twice kept as a set of
// every edge of the mesh (the reference; same result).
//
// runsNearCut, when given, is the list the call would collect itself: every
// (from, to, triangle) that a triangle runs with an end within kSealReach of
// the plane, sorted (SealSlivers hands it on when it changed nothing).
int32_t UnpinchEdges(const MPointArray& points, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags,
                     const MPlane& plane, bool literal = false,
                     const std::vector<DirectedRun>* runsNearCut = nullptr);
