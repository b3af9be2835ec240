// The whole-mesh steps of ClipMeshByPlane around the edge splits and the cap.
#pragma once

#include <cstdint>

#include "core/List.h"
#include "maya/MBoundingBox.h"
#include "maya/MIntArray.h"
#include "maya/MPlane.h"
#include "maya/MPointArray.h"

// True as soon as one of the eight corners (in min/max order x fastest, then y,
// then z) lies above the plane (signed distance >= 0.0001) and another below it.
bool BoxStraddlesPlane(const MBoundingBox& box, const MPlane& plane);

// Drops every point with signed distance above 0.0001 and every triangle that
// loses a corner, renumbering the kept points in order; markers follow their
// triangles. Compacts the three lists in place, so it needs no scratch storage.
void DiscardPositiveSide(MPointArray& points, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags,
                         const MPlane& plane);
