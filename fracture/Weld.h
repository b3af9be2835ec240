// Welding of mesh points closer than 0.02, run after every cutting clip.
//
// The pairs are those of the all-pairs loop: (i, b) for every b < i with
// points[b].distanceTo(points[i]) <= 0.02, ordered by b, then by i, so a higher
// index always maps to a lower one. FindWeldPairs finds exactly that list with a
// uniform grid; FindWeldPairsByAllPairs is the quadratic loop itself, kept as the
// reference the grid is checked against.
#pragma once

#include <cstdint>

#include "core/List.h"
#include "fracture/MergePairs.h"
#include "maya/MIntArray.h"
#include "maya/MPointArray.h"

inline constexpr int32_t kWeldPairGranularity = 16;

// Appends the weld pairs of points to pairs. False only when the arena ran out.
bool FindWeldPairs(const MPointArray& points, ArenaList<IndexPair>& pairs);
bool FindWeldPairsByAllPairs(const MPointArray& points, ArenaList<IndexPair>& pairs);

// Finds the pairs, resolves chains and applies them in order: every triangle
// index equal to a pair's `from` becomes its `to`, and a triangle with two equal
// corners is replaced by the last triangle (and its marker), which is examined in
// its place. Points are not removed. False only when the arena ran out.
bool WeldPoints(const MPointArray& points, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags);
