// The weld pairs a working mesh carries from one clip to the next, so that a
// clip searches only around its cut instead of over every point.
//
// Between two welds of the same mesh its points change in two ways only: the
// splits append points, and the discard drops points and renumbers the rest in
// order (the cap, the weld, the sealing and the unpinching never move or add a
// point). So the pairs among the points that were there at the last weld are
// that weld's pairs, renumbered, in the same order, and every other pair has an
// appended point, which lies near the cut plane, as its higher end.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "fracture/MergePairs.h"
#include "maya/MPlane.h"
#include "maya/MPointArray.h"

// Owned by the working mesh, passed to every ClipMeshByPlane on it. A fresh
// record (pointCount -1) makes the next clip search every point; so must any
// change of the mesh other than by ClipMeshByPlane (start from a fresh record).
struct WeldCarry {
  std::vector<IndexPair> pairs;  // the pairs the last weld found, as FindWeldPairs orders them
  int32_t pointCount = -1;       // the points they were found over; -1: unknown
};

// What the discard tells the weld: the new index of every point before it (-1:
// dropped) and the signed distance to the plane of every point it kept.
struct DiscardedPoints {
  std::vector<int32_t> newIndexOf;
  std::vector<double> keptDeltas;
};

// The weld pairs of `points` after a clip by `plane`, from carry.pairs over
// the pointsBefore points the clip started from: those renumbered
// through the discard (pairs with a dropped end left out), merged in order with
// the pairs of the appended points, which are searched among the points whose
// distance to the plane is within the weld distance of theirs. Replaces
// carry.pairs and sets carry.pointCount to the points' count. Gives exactly
// FindWeldPairs(points).
void CarryWeldPairs(const MPointArray& points, const MPlane& plane, const DiscardedPoints& discarded,
                    int32_t pointsBefore, WeldCarry& carry);

// The weld pairs of the meshes that working meshes start from as copies (the
// whole input, the pieces of it): each searched once, by the first thread that
// needs it, and shared read-only by every later start from it.
class StartWeldPairs {
 public:
  explicit StartWeldPairs(int32_t starts);
  // The carry of a working mesh that starts as a copy of start `which`, whose
  // points are `points` (the same points every time).
  WeldCarry CarryFor(int32_t which, const MPointArray& points);
  // Hands over the pairs of start `which` found already (the input pieces carry
  // theirs from the clips that made them), so that they are not searched again.
  // Before any CarryFor of it.
  void Provide(int32_t which, std::vector<IndexPair> pairs);

 private:
  std::unique_ptr<std::once_flag[]> searched_;
  std::vector<std::vector<IndexPair>> pairs_;
};
