// The weld pairs after a clip from those before it: renumbered, and merged with
// the pairs of the points the splits appended.
//
// The candidates for those pairs: two points within the weld distance w have
// signed distances within |n| w of each other (n the plane's normal as stored,
// unit or zero), so every partner of an appended point lies in the slab of the
// appended points' distances widened by |n| w, and by a margin far above the
// rounding of the distances (a few units in the last place of
// |n|_1 max|coordinate| + |d|).
#include "fracture/WeldCarry.h"

#include <algorithm>
#include <cmath>

#include "fracture/Tolerances.h"
#include "fracture/Weld.h"

namespace {

constexpr double kRoundingMargin = 1e-12;  // relative to the size of the terms of a distance

double LargestCoordinate(const MPoint& p) { return std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}); }

// The points, ascending, that may lie within the weld distance of a point of
// index firstNew or above.
std::vector<int32_t> NearTheAppendedPoints(const MPointArray& points, const MPlane& plane,
                                           const std::vector<double>& deltas, int32_t firstNew) {
  const int32_t count = static_cast<int32_t>(points.length());
  const MVector n = plane.normal();
  const double normalSum = std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z);
  double lowest = INFINITY, highest = -INFINITY, rounding = 0.0;
  for (int32_t i = firstNew; i < count; ++i) {
    const MPoint& p = points[static_cast<unsigned>(i)];
    const double delta = deltas[static_cast<size_t>(i)];
    // A point with a non-finite coordinate welds to nothing.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
    lowest = std::min(lowest, delta);
    highest = std::max(highest, delta);
    rounding = std::max(rounding, normalSum * LargestCoordinate(p));
  }
  std::vector<int32_t> near;
  if (!(lowest <= highest)) return near;
  const double reach = fracture_tolerance::kWeldDistance * n.length() * (1.0 + 1e-9) +
                       kRoundingMargin * (rounding + 2.0 * std::fabs(plane.d()));
  for (int32_t i = 0; i < count; ++i) {
    const double delta = deltas[static_cast<size_t>(i)];
    const double apart = delta < lowest ? lowest - delta : delta > highest ? delta - highest : 0.0;
    // A NaN distance (a non-finite point) compares as inside: the search leaves it out.
    if (apart <= reach ||
        apart <= reach + kRoundingMargin * normalSum * LargestCoordinate(points[static_cast<unsigned>(i)])) {
      near.push_back(i);
    }
  }
  return near;
}

}  // namespace

void CarryWeldPairs(const MPointArray& points, const MPlane& plane, const DiscardedPoints& discarded,
                    int32_t pointsBefore, WeldCarry& carry) {
  const std::vector<int32_t>& newIndexOf = discarded.newIndexOf;
  int32_t firstNew = 0;  // the kept points that were there at the last weld come first
  for (int32_t i = 0; i < pointsBefore; ++i) {
    if (newIndexOf[static_cast<size_t>(i)] >= 0) ++firstNew;
  }
  size_t kept = 0;
  for (const IndexPair& pair : carry.pairs) {
    const int32_t from = newIndexOf[static_cast<size_t>(pair.from)], to = newIndexOf[static_cast<size_t>(pair.to)];
    if (from >= 0 && to >= 0) carry.pairs[kept++] = {from, to};
  }
  carry.pairs.resize(kept);
  carry.pointCount = static_cast<int32_t>(points.length());
  if (firstNew == carry.pointCount) return;

  const std::vector<IndexPair> added = FindWeldPairsOfNewPoints(
      points, NearTheAppendedPoints(points, plane, discarded.keptDeltas, firstNew), firstNew);
  if (added.empty()) return;
  // Both lists are ordered by target, then source; an added pair's source is
  // above every carried one's.
  std::vector<IndexPair> merged(carry.pairs.size() + added.size());
  std::merge(carry.pairs.begin(), carry.pairs.end(), added.begin(), added.end(), merged.begin(),
             [](const IndexPair& l, const IndexPair& r) { return l.to != r.to ? l.to < r.to : l.from < r.from; });
  carry.pairs.swap(merged);
}

StartWeldPairs::StartWeldPairs(int32_t starts)
    : searched_(std::make_unique<std::once_flag[]>(static_cast<size_t>(starts))),
      pairs_(static_cast<size_t>(starts)) {}

WeldCarry StartWeldPairs::CarryFor(int32_t which, const MPointArray& points) {
  const size_t start = static_cast<size_t>(which);
  std::call_once(searched_[start], [&] {
    std::vector<int32_t> all(points.length());
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int32_t>(i);
    pairs_[start] = FindWeldPairsOfNewPoints(points, all, 0);  // every pair: all points are new
  });
  return {pairs_[start], static_cast<int32_t>(points.length())};
}

void StartWeldPairs::Provide(int32_t which, std::vector<IndexPair> pairs) {
  const size_t start = static_cast<size_t>(which);
  std::call_once(searched_[start], [&] { pairs_[start] = std::move(pairs); });
}
