// Split-plane finders: the surface-area sweep (as written and in its sorted
// O(n log n) form, which returns the same plane and cost) and the median split.
#include "sampler/KdSplit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "sampler/BoundsOps.h"
#include "sampler/Tolerances.h"

namespace Tessivar {
namespace {

// Ascending order by the sign of the float difference; for finite values this is
// the order of <, so any sort gives the same sequence.
bool EdgeBefore(float x, float y) { return x - y < 0.0f; }

bool IsFlatCell(const Bounds3f& cell) {
  const Vec3f s = Size(cell);
  return s.x < kSahFlatCell || s.y < kSahFlatCell || s.z < kSahFlatCell;
}

bool CountsLeft(float s, float tmin, float extent) { return s > tmin || (s == tmin && extent < kSahFlatTriangle); }

// Whether the triangle no longer reaches above the plane s.
bool LiesBelow(float s, float tmax, float extent) { return s > tmax || (s == tmax && extent > kSahFlatTriangle); }

// First candidate index: the first edge strictly inside the cell's lower face.
size_t FirstCandidate(const float* edges, size_t count, float lower) {
  size_t i = 0;
  while (i < count && edges[i] <= lower) ++i;
  return i;
}

// The candidate after the one at i: the next edge at least 1e-5 past it.
size_t NextCandidate(const float* edges, size_t count, size_t i) {
  const float s = edges[i];
  ++i;
  while (i < count && std::fabs(edges[i] - s) < kSahCandidateMerge) ++i;
  return i;
}

}  // namespace

float SplitCost(int nLeft, int nRight, float s, int axis, const Bounds3f& box) {
  Bounds3f left = box, right = box;
  left.max[axis] = s;
  right.min[axis] = s;
  const float area = SurfaceArea(box);
  const float pLeft = SurfaceArea(left) / area;
  const float pRight = SurfaceArea(right) / area;
  const bool empty = (nLeft == 0 && !IsFlatCell(left)) || (nRight == 0 && !IsFlatCell(right));
  const float weight = kSahIntersectionCost * static_cast<float>(empty ? 0 : 1);
  return kSahTraversalCost +
         weight * (static_cast<float>(nLeft) * pLeft + static_cast<float>(nRight) * pRight);
}

float CostAtPlane(const List<int>& triangles, const BuildTriangle* records, int axis, const Bounds3f& box, float s) {
  if (!(s > box.min[axis] && s < box.max[axis])) return FLT_MAX;
  int nLeft = 0, nRight = 0;
  for (int t : triangles) {
    const float tmin = records[t].bounds.min[axis], tmax = records[t].bounds.max[axis];
    const float extent = tmax - tmin;
    if (CountsLeft(s, tmin, extent)) ++nLeft;
    if (!LiesBelow(s, tmax, extent)) ++nRight;
  }
  return SplitCost(nLeft, nRight, s, axis, box);
}

SplitChoice SahSplit(const List<int>& triangles, const BuildTriangle* records, int axis, const Bounds3f& box) {
  const int n = triangles.num;
  std::vector<float> edges;
  edges.reserve(2 * static_cast<size_t>(n));
  for (int t : triangles) {
    edges.push_back(records[t].bounds.min[axis]);
    edges.push_back(records[t].bounds.max[axis]);
  }
  std::sort(edges.begin(), edges.end(), EdgeBefore);

  float bestCost = FLT_MAX;
  float bestSplit = FLT_MAX;
  List<int> remaining;
  remaining = triangles;
  size_t i = FirstCandidate(edges.data(), edges.size(), box.min[axis]);
  while (i < edges.size() && edges[i] < box.max[axis]) {
    const float s = edges[i];
    int nLeft = n - remaining.num;
    for (int j = 0; j < remaining.num;) {
      const Bounds3f& b = records[remaining[j]].bounds;
      const float extent = b.max[axis] - b.min[axis];
      if (CountsLeft(s, b.min[axis], extent)) ++nLeft;
      if (LiesBelow(s, b.max[axis], extent)) {
        remaining.RemoveFast(j);  // the last entry moved into slot j: examine it next
      } else {
        ++j;
      }
    }
    const float cost = SplitCost(nLeft, remaining.num, s, axis, box);
    if (cost < bestCost) {
      bestCost = cost;
      bestSplit = s;
    }
    i = NextCandidate(edges.data(), edges.size(), i);
  }
  return {bestSplit, bestCost};
}

// A triangle is counted on the left by the candidate s exactly when CountsLeft
// holds, and it is out of the straddling list exactly when LiesBelow holds (the
// candidates only increase, so an earlier removal implies the current condition).
// Both are order statistics of sorted arrays: the left count is #(tmin < s) plus
// the flat triangles with tmin == s, the right count #(tmax > s) plus the
// triangles of extent <= 0.001 with tmax == s.
SplitChoice SahSplitSorted(const List<int>& triangles, const BuildTriangle* records, int axis, const Bounds3f& box,
                           SweepBuffers& buffers) {
  auto& [mins, maxs, flatMins, thinMaxs, edges] = buffers;
  mins.clear();
  maxs.clear();
  flatMins.clear();
  thinMaxs.clear();
  for (int t : triangles) {
    const float tmin = records[t].bounds.min[axis], tmax = records[t].bounds.max[axis];
    const float extent = tmax - tmin;
    mins.push_back(tmin);
    maxs.push_back(tmax);
    if (extent < kSahFlatTriangle) flatMins.push_back(tmin);
    if (!(extent > kSahFlatTriangle)) thinMaxs.push_back(tmax);
  }
  std::sort(mins.begin(), mins.end(), EdgeBefore);
  std::sort(maxs.begin(), maxs.end(), EdgeBefore);
  std::sort(flatMins.begin(), flatMins.end(), EdgeBefore);
  std::sort(thinMaxs.begin(), thinMaxs.end(), EdgeBefore);
  edges.resize(mins.size() + maxs.size());
  std::merge(mins.begin(), mins.end(), maxs.begin(), maxs.end(), edges.begin(), EdgeBefore);

  // Cursors over the sorted arrays: how many values are < s and <= s. They only
  // move forward because the candidates increase.
  struct Cursor {
    const std::vector<float>& values;
    size_t below = 0, upTo = 0;
    void MoveTo(float s) {
      while (below < values.size() && values[below] < s) ++below;
      if (upTo < below) upTo = below;
      while (upTo < values.size() && values[upTo] <= s) ++upTo;
    }
  };
  Cursor minCursor{mins}, maxCursor{maxs}, flatCursor{flatMins}, thinCursor{thinMaxs};

  const int n = triangles.num;
  float bestCost = FLT_MAX;
  float bestSplit = FLT_MAX;
  size_t i = FirstCandidate(edges.data(), edges.size(), box.min[axis]);
  while (i < edges.size() && edges[i] < box.max[axis]) {
    const float s = edges[i];
    minCursor.MoveTo(s);
    maxCursor.MoveTo(s);
    flatCursor.MoveTo(s);
    thinCursor.MoveTo(s);
    const int nLeft = static_cast<int>(minCursor.below + (flatCursor.upTo - flatCursor.below));
    const int nRight = n - static_cast<int>(maxCursor.upTo) + static_cast<int>(thinCursor.upTo - thinCursor.below);
    const float cost = SplitCost(nLeft, nRight, s, axis, box);
    if (cost < bestCost) {
      bestCost = cost;
      bestSplit = s;
    }
    i = NextCandidate(edges.data(), edges.size(), i);
  }
  return {bestSplit, bestCost};
}

// Order statistics instead of a full sort: the middle values are the same.
float MedianSplit(const List<int>& triangles, const BuildTriangle* records, int axis) {
  std::vector<float> c;
  c.reserve(static_cast<size_t>(triangles.num));
  for (int t : triangles) c.push_back(records[t].centroid[axis]);
  const size_t n = c.size();
  const auto upper = c.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(c.begin(), upper, c.end(), EdgeBefore);
  const float hi = *upper;
  if (n % 2 == 1) return hi;
  const float lo = *std::max_element(c.begin(), upper, EdgeBefore);
  return lo + (hi - lo) * 0.5f;
}

}  // namespace Tessivar
