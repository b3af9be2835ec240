/*
 * Reorders a list of point indices into a kd-tree and answers ball queries by walking it. No child
 * links are stored: Build and Search each recompute a range's middle with the same formula and
 * stop at the same leaf size, so a change to one must be made in the other. Queries write only to
 * the caller's vector.
 */
#include "fracture/SeedIndex.h"

#include <algorithm>
#include <utility>

namespace {

double Coordinate(const Vec3d& p, int axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); }

double SquaredDistance(const Vec3d& a, const Vec3d& b) {
  const Vec3d d = a - b;
  return Dot(d, d);
}

}  // namespace

// axisAt_ takes its size from order_ after the move, which works because order_ is declared first.
SeedIndex::SeedIndex(const List<Vec3d>& points, std::vector<int32_t> members)
    : points_(points), order_(std::move(members)), axisAt_(order_.size(), 0) {
  Build(0, Size());
}

void SeedIndex::Build(int32_t lo, int32_t hi) {
  if (hi - lo <= kLeafSize) return;
  Vec3d low = points_[order_[static_cast<size_t>(lo)]];
  Vec3d high = low;
  for (int32_t i = lo + 1; i < hi; ++i) {
    const Vec3d& p = points_[order_[static_cast<size_t>(i)]];
    low = Vec3d(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
    high = Vec3d(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
  }
  const Vec3d extent = high - low;
  const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
  const int32_t mid = lo + (hi - lo) / 2;
  // Ties broken by index: the tree, and so the order of every result, is the
  // same whatever the standard library's selection does with equal keys.
  std::nth_element(order_.begin() + lo, order_.begin() + mid, order_.begin() + hi,
                   [this, axis](int32_t a, int32_t b) {
                     const double ca = Coordinate(points_[a], axis), cb = Coordinate(points_[b], axis);
                     return ca < cb || (ca == cb && a < b);
                   });
  // The middle slot is final now and belongs to neither half: 9 members give mid 4 and two leaves
  // of 4.
  axisAt_[static_cast<size_t>(mid)] = static_cast<uint8_t>(axis);
  Build(lo, mid);
  Build(mid + 1, hi);
}

void SeedIndex::Within(const Vec3d& q, double radius, std::vector<int32_t>& found) const {
  found.clear();
  if (radius >= 0.0) Search(0, Size(), q, radius, found);
}

void SeedIndex::Search(int32_t lo, int32_t hi, const Vec3d& q, double radius, std::vector<int32_t>& found) const {
  const double radiusSquared = radius * radius;
  while (hi - lo > kLeafSize) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int32_t p = order_[static_cast<size_t>(mid)];
    if (SquaredDistance(points_[p], q) <= radiusSquared) found.push_back(p);
    const int axis = axisAt_[static_cast<size_t>(mid)];
    const double offset = Coordinate(q, axis) - Coordinate(points_[p], axis);
    // The side q lies on is searched by recursion, the other, when the ball
    // reaches it, by the loop.
    if (offset <= 0.0) {
      Search(lo, mid, q, radius, found);
      if (-offset > radius) return;
      lo = mid + 1;
    } else {
      Search(mid + 1, hi, q, radius, found);
      if (offset > radius) return;
      hi = mid;
    }
  }
  for (int32_t i = lo; i < hi; ++i) {
    const int32_t p = order_[static_cast<size_t>(i)];
    if (SquaredDistance(points_[p], q) <= radiusSquared) found.push_back(p);
  }
}
