// Welding of mesh points closer than 0.02, run after every cutting clip.
//
// The pairs are those of the all-pairs loop: (i, b) for every b < i with
// points[b].distanceTo(points[i]) <= 0.02, ordered by b, then by i, so a higher
// index always maps to a lower one. FindWeldPairs finds exactly that list with a
// uniform grid; FindWeldPairsByAllPairs is the quadratic loop itself, kept as the
// reference the grid is checked against.
#pragma once

#include <cstdint>
#include <vector>

#include "core/List.h"
#include "fracture/MergePairs.h"
#include "maya/MIntArray.h"
#include "maya/MPointArray.h"

inline constexpr int32_t kWeldPairGranularity = 16;

// Appends the weld pairs of points to pairs. False only when the arena ran out.
bool FindWeldPairs(const MPointArray& points, ArenaList<IndexPair>& pairs);
bool FindWeldPairsByAllPairs(const MPointArray& points, ArenaList<IndexPair>& pairs);
// The weld pairs (i, b) of FindWeldPairs with both ends among candidates
// (ascending) and i >= firstNew, in its order: the pairs that points from
// firstNew on add to those of the points before them (WeldCarry.h).
std::vector<IndexPair> FindWeldPairsOfNewPoints(const MPointArray& points, const std::vector<int32_t>& candidates,
                                                int32_t firstNew);

// Applies merge pairs in order: for each pair, every triangle index equal to its
// `from` becomes its `to`, and a triangle with two equal corners is replaced by
// the last triangle (and its marker), which is examined in its place.
// ApplyMergePairs visits only the triangles holding each `from` (through a
// list of triangle positions kept for each source) and gives the very result of
// ApplyMergePairsByScans, the literal scan of all triangles per pair, which it
// runs itself when some triangle has two equal corners before the first pair.
void ApplyMergePairs(const ArenaList<IndexPair>& pairs, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags);
void ApplyMergePairsByScans(const ArenaList<IndexPair>& pairs, MIntArray& triangleVertices,
                            ArenaList<uint8_t>& capFlags);

// Removes every pair of triangles with the same three corners in opposite
// orientation that has a target of `merges` among its corners: the zero-volume
// fin a merge leaves where two vertices joined to a common third one become one.
// It would double that face and give its edges four triangles. Pairs are matched
// in triangle order; the rest keep their order and markers.
void RemoveOppositeTwins(const ArenaList<IndexPair>& merges, MIntArray& triangleVertices,
                         ArenaList<uint8_t>& capFlags);

// The same removal for the fins that have one of `corners` (any order, repeats
// allowed) among their corners. Returns the number of triangles removed.
// RemoveOppositeTwinsAt sorts a flat list of the candidate triangles by key;
// RemoveOppositeTwinsAtByMap is the same walk over a map of unmatched triangles
// per key, kept as the reference the flat list is checked against.
int32_t RemoveOppositeTwinsAt(std::vector<int32_t> corners, MIntArray& triangleVertices,
                              ArenaList<uint8_t>& capFlags);
// The same removal for the fins among the listed triangles (each once, any order):
// RemoveOppositeTwinsAt gives it the triangles that hold one of its corners.
int32_t RemoveOppositeTwinsAmong(const std::vector<int32_t>& holding, MIntArray& triangleVertices,
                                 ArenaList<uint8_t>& capFlags);
// ApplyMergePairs, then RemoveOppositeTwins, with one sweep of the triangles
// instead of two: the lists of triangle positions that ApplyMergePairs keeps for
// the sources are kept for the targets too, and name at the end exactly the
// triangles holding a target, which are all the fin removal looks at. Same result.
// literal: the two steps one after the other, the reference.
void ApplyMergePairsAndRemoveFins(const ArenaList<IndexPair>& pairs, MIntArray& triangleVertices,
                                  ArenaList<uint8_t>& capFlags, bool literal = false);
int32_t RemoveOppositeTwinsAtByMap(std::vector<int32_t> corners, MIntArray& triangleVertices,
                                   ArenaList<uint8_t>& capFlags);

// Finds the pairs, resolves chains, applies them and removes the fins they left.
// Points are not removed. False only when the arena ran out. literal: chains
// resolved by ResolveMergeChainsByPasses and the fins looked for by a sweep of
// every triangle (the reference; same result).
bool WeldPoints(const MPointArray& points, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags,
                bool literal = false);
// The steps of WeldPoints after the search, on pairs found already (resolved in place).
void WeldByPairs(ArenaList<IndexPair>& pairs, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags,
                 bool literal = false);
