// Whether a triangle mesh is closed: every directed edge is unique and run back
// exactly once by another triangle, so the surface has no hole, no fold and a
// consistent winding.
#pragma once

#include "maya/MIntArray.h"
#include "maya/MPointArray.h"

// By point index; false for an index outside [0, pointCount) or a triangle with
// a repeated corner, and for a mesh without triangles.
bool ClosedByIndex(const MIntArray& triangleVertices, unsigned pointCount);
// The same by one sort of every directed edge: the reference ClosedByIndex's
// edge lists per point are checked against.
bool ClosedByIndexBySorting(const MIntArray& triangleVertices, unsigned pointCount);

// By position: points at exactly the same place count as one.
bool ClosedByPosition(const MPointArray& points, const MIntArray& triangleVertices);
