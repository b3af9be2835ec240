// A static kd-tree over some of the points of a seed list, for finding every
// seed within a distance of a point: which seeds a fragment vertex is nearer
// than its own (the cells' check for missed neighbours), and which seeds are too
// close to an earlier one (the merge before the tetrahedralization).
//
// Built once, only read afterwards, so one index may be shared by threads. The
// tree is implicit: the member list reordered so that every range [lo, hi) has
// its splitting point at the middle, split on the range's widest axis; ranges
// of kLeafSize points or fewer are scanned. Results come in the order the
// search meets them; a caller that needs an order sorts them.
#pragma once

#include <cstdint>
#include <vector>

#include "core/List.h"
#include "core/Vec.h"

class SeedIndex {
 public:
  static constexpr int32_t kLeafSize = 8;

  // Indexes points[m] for every m of members (indices into points, each once).
  // points must outlive the index.
  SeedIndex(const List<Vec3d>& points, std::vector<int32_t> members);

  // Replaces found by the members p with |points[p] - q| <= radius.
  void Within(const Vec3d& q, double radius, std::vector<int32_t>& found) const;

  int32_t Size() const { return static_cast<int32_t>(order_.size()); }

 private:
  void Build(int32_t lo, int32_t hi);
  void Search(int32_t lo, int32_t hi, const Vec3d& q, double radius, std::vector<int32_t>& found) const;

  const List<Vec3d>& points_;
  std::vector<int32_t> order_;    // the members in tree order
  std::vector<uint8_t> axisAt_;   // split axis of the range whose middle is this slot
};
