// Sealing of the flat holes a cut can leave along its rim.
//
// The cap's 2D merge moves rim points by up to 0.02 and the weld moves mesh
// points by as much; a thin triangle of the rim then becomes flat, or a rim
// vertex ends up on (or within that distance of) the line through a rim edge
// that skips it. No cap triangle of positive area can close such a hole: the
// mesh keeps an edge a->c facing a chain c->b1->...->bk->a of boundary edges that
// runs along it. Sealing splits the triangle of a->c at b1..bk, which moves no
// point and pairs every edge of the chain up. A boundary edge is one that more
// triangles run than run back.
//
// A chain qualifies only when each inner point lies strictly between a and c
// (along the edge, each nearer to a than the one before) and within
// kSliverWidth, or kSliverRelativeWidth of the edge's length, of the line a-c,
// and does not pass through the apex of a->c's triangle; wider holes are left
// open. When no chain qualifies in a round, the boundary edges are split at the
// boundary points that lie on them by the same rule: the two sides of a flat
// slit that run along one line through points of their own (a cut grazing the
// solid along an edge) then run through the same points and pair up. A piece of
// a split that is the reverse of a triangle already there (the
// rim folded back over the split triangle) is removed together with that
// triangle.
#pragma once

#include <cstdint>
#include <vector>

#include "core/List.h"
#include "fracture/Unpinch.h"
#include "maya/MIntArray.h"
#include "maya/MPlane.h"
#include "maya/MPointArray.h"

// Splits triangles at the chains of boundary edges that run along one of their
// edges, until no chain qualifies. Only the edges with an end within kSealReach
// of `plane`, the cut just made, are looked at: the merges of that cut move
// points by at most 0.02 and leave their flat holes there. The pieces keep the orientation and marker of
// the triangle they come from; markers are appended to capFlags. Returns the
// number of triangles split, or -1 when the arena ran out (the mesh is then to
// be discarded). The reverse of each edge near the cut is found among the
// edges of its start point; literal: by a search of all of them (the
// reference; same result).
// runsNearCut, when given and nothing was sealed, receives the directed edges
// near the cut that the call collected, as UnpinchEdges takes them. deltas,
// when given, holds plane.directedDistance of every point (the discard's), so
// that the distances are not taken again.
int32_t SealSlivers(const MPointArray& points, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags,
                    const MPlane& plane, bool literal = false, std::vector<DirectedRun>* runsNearCut = nullptr,
                    const std::vector<double>* deltas = nullptr);
