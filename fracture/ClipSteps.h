// The whole-mesh steps of ClipMeshByPlane around the edge splits and the cap, and
// the literal clip the fast one is checked against.
#pragma once

#include <cstdint>
#include <vector>

#include "core/List.h"
#include "fracture/WeldCarry.h"
#include "maya/MBoundingBox.h"
#include "maya/MIntArray.h"
#include "maya/MPlane.h"
#include "maya/MPointArray.h"

// True as soon as one of the eight corners (in min/max order x fastest, then y,
// then z) lies above the plane (signed distance >= 0.0001) and another below it.
bool BoxStraddlesPlane(const MBoundingBox& box, const MPlane& plane);

// Drops every point with signed distance above 0.0001 and every triangle that
// loses a corner, renumbering the kept points in order; markers follow their
// triangles. Compacts the three lists in place. discarded, when given, gets the
// renumbering and the kept points' signed distances (WeldCarry.h).
void DiscardPositiveSide(MPointArray& points, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags,
                         const MPlane& plane, DiscardedPoints* discarded = nullptr);

// DiscardPositiveSide from every point's signed distance, measured already.
// discarded always gets the renumbering, and the kept distances when
// withKeptDeltas.
void DiscardPositiveSideByDeltas(MPointArray& points, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags,
                                 const std::vector<double>& deltas, DiscardedPoints& discarded,
                                 bool withKeptDeltas);

// ClipMeshByPlane with its whole-mesh steps, the reference its local steps are
// checked against: the box of every point for the box test, the edge table of
// the whole mesh with every triangle visited for splits, every point measured
// again by the discard, the weld's pairs searched over every point (nothing carried from
// the last clip) and its chains resolved pass by pass, and the sealing and
// unpinching from a sweep of every triangle in every round. (The cap's cell
// searches and the weld's grid have references of their own.) Same points,
// triangles and markers as ClipMeshByPlane.
bool ClipMeshByPlaneLiteral(MPointArray& points, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags,
                            const MPlane& plane);
