// Split-plane finders of the kd-tree build, on one node's triangle list.
//
// A candidate plane s along axis a divides the node's cell `box` into
// left = box with max[a] := s and right = box with min[a] := s. With tmin, tmax a
// triangle's box along a and extent = tmax - tmin, the counts are
//   nLeft  = #(tmin < s) + #(tmin == s and extent < 0.001)
//   nRight = #(tmax > s) + #(tmax == s and not extent > 0.001)
// so a triangle lying flat in the plane counts on both sides, and its cost is
//   0.3 + 1.0 * (1 - empty) * (nLeft * pLeft + nRight * pRight)
// with pSide = SurfaceArea(side) / SurfaceArea(box) and empty = 1 when a side
// without triangles is at least 0.1 thick on every axis.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Bounds.h"
#include "core/List.h"
#include "sampler/KdTree.h"

namespace Tessivar {

struct SplitChoice {
  float split;  // FLT_MAX when no candidate qualified
  float cost;   // FLT_MAX when no candidate qualified
};

// Cost of the plane s along axis a for the given side counts (formula above).
float SplitCost(int nLeft, int nRight, float s, int axis, const Bounds3f& box);

// Cost of the plane s for the node's triangles, counted by the rule above;
// FLT_MAX when s does not lie strictly inside the cell along the axis.
float CostAtPlane(const List<int>& triangles, const BuildTriangle* records, int axis, const Bounds3f& box, float s);

// The surface-area sweep as written: candidates are the triangles' box edges along
// the axis in ascending order that lie strictly inside the cell, each at least
// 1e-5 past the previous one; the list of still-straddling triangles is walked
// again for every candidate. Returns the cheapest (first on ties).
SplitChoice SahSplit(const List<int>& triangles, const BuildTriangle* records, int axis, const Bounds3f& box);

// One end of a triangle's box along an axis. `tagged` holds the triangle number
// in its low 30 bits, kEdgeIsMax for a max end, and kEdgeCounted when the end
// counts on the far side too at a plane through it: a min end of extent < 0.001, a
// max end of extent <= 0.001.
struct SweepEdge {
  float value;
  uint32_t tagged;
};
inline constexpr uint32_t kEdgeCounted = 0x80000000u;
inline constexpr uint32_t kEdgeIsMax = 0x40000000u;
inline constexpr uint32_t kEdgeTriangle = 0x3FFFFFFFu;

// Both ends of the triangles' boxes along the axis (2n edges), sorted ascending by
// value by a radix sort; equal values in list order, -0 before +0. The sweep and
// the filter that passes a node's ends on to its children depend only on the
// values, not on the order among equal ones.
void MakeSweepEdges(const int* triangles, int n, const BuildTriangle* records, int axis, SweepEdge* edges);
void MakeSweepEdges(const List<int>& triangles, const BuildTriangle* records, int axis, std::vector<SweepEdge>& edges);

// The sweep on the 2n sorted ends of n triangles: the counts per candidate are
// the numbers of min and max ends before it plus those at its value, so this
// returns exactly what SahSplit returns in O(n).
SplitChoice SweepSortedEdges(const SweepEdge* edges, int n, int axis, const Bounds3f& box);

// MakeSweepEdges then SweepSortedEdges: SahSplit in O(n log n).
SplitChoice SahSplitSorted(const List<int>& triangles, const BuildTriangle* records, int axis, const Bounds3f& box);

// Median of the triangles' centroid coordinates along the axis (the mean of the
// two middle values for an even count), by a radix select. The list must not be
// empty.
float MedianSplit(const List<int>& triangles, const BuildTriangle* records, int axis);

// MedianSplit and CostAtPlane at that plane on each axis, for triangles[0, n),
// in one read of the records.
void MedianSplitChoices(const int* triangles, int n, const BuildTriangle* records, const Bounds3f& box,
                        SplitChoice choices[3]);

}  // namespace Tessivar
