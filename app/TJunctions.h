// Sealing the T-junctions that fragments carry where a cut meets a flat face.
//
// The cap assembly joins rim segments that continue each other in a straight
// line, so a cap triangle can span an edge whose other side, on the original
// surface, is split at one or more points (or the other way round). The solid
// is watertight but its edges do not pair up: the edge a->c of one triangle
// faces the chain c->b1->...->a of its neighbours. Sealing splits that
// triangle at b1..bk, which changes no position and makes every edge pair up
// again. The weld that follows every cut moves points by up to its distance,
// so the chain can also run a little beside the long edge, leaving a sliver
// hole that thin; sealing closes it too. Only chains whose inner points lie
// strictly between the long edge's ends and within kTJunctionTolerance of it
// (relative to its length) or within the given absolute distance are sealed;
// real holes are left as they are.
#pragma once

#include <cstdint>
#include <vector>

#include "app/MeshModel.h"

namespace app {

// Largest distance of a chain point from the long edge, as a share of its length.
inline constexpr double kTJunctionTolerance = 0.01;

// The fracture's weld distance in its working units: the widest sliver the
// weld can leave.
inline constexpr double kFractureWeldDistance = 0.02;

// Splits triangles at T-junctions and slivers up to sliverWidth wide; flags
// (one per triangle) are copied to the pieces. Returns the number of long
// edges split.
int SealTJunctions(TriangleMesh& mesh, std::vector<uint8_t>& flags, double sliverWidth = 0.0);

}  // namespace app
