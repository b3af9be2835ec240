// The cap assembly: closes the hole that a cut leaves in the working mesh.
//
// Run by the clipper right after the splits. Mesh vertices within 0.0002 of the
// plane and on its kept side (signed distance at most 0.0001: a vertex beyond
// goes with the discard step) become cap points (those within 0.01 of a point
// found earlier collapse
// onto it), are projected into a right-handed frame of the plane, joined by the
// mesh edges between them as rim segments, cleaned (degenerate and duplicate
// segments dropped, points within 0.02 in the frame merged) and handed to
// TriangulateCap. The cap triangles it returns are appended to the mesh with
// marker 1; counter-clockwise in the frame, their normal points along the plane
// normal, out of the kept side. Only the segments that the kept triangles run
// more often one way than back bound the hole: the seams the merges make by
// folding the rim onto itself are left out, and so are the tips of such seams
// unless they lie clearly outside the rim loops; a segment the 2D merge repeats
// is handed on once, and a cap triangle that runs a rim side the way the kept
// triangles run it is dropped. The vertices the cap merged away are replaced by
// the ones standing in for them in the whole mesh, so that the rim around the cap
// matches it. No point is added.
//
// With two cut points or fewer there is no cap, and only the 3D merges are
// applied to the mesh. Not handled: rims the triangulation cannot
// close (the hole stays partly open). All tables live in the scratch arena.
#pragma once

#include <cstdint>

#include "core/List.h"
#include "fracture/ClipEdgeTable.h"
#include "maya/MIntArray.h"
#include "maya/MPlane.h"
#include "maya/MPointArray.h"

// Appends the cap of the cut by `plane` to triangleVertices and capFlags. False
// only when the arena ran out (the cap may then be missing or partial).
// table: the clip's edge table after the splits; its entries of the points in
// the cap band must be complete (a partial table that marks them will do).
// literalScans: the plain scans over every point instead of the cell searches,
// and the sweep of every corner instead of the table's cap points, here and in
// TriangulateCap, the reference the tests compare with; same result.
bool AssembleCap(const MPointArray& points, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags,
                 const MPlane& plane, const ClipEdgeTable& table, bool literalScans = false);
