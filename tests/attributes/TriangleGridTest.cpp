// The grid finds every triangle whose grown box meets the query box, against
// testing every triangle, over a random soup that spans a long flat box.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "attributes/TriangleGrid.h"

namespace {

using attributes::TriangleGrid;

// The reference test: boxes are disjoint as soon as one axis separates them. The comparisons are
// strict, so boxes that merely touch still meet. Only the triangle's box grows by the margin, not
// the query's.
bool BoxesMeet(const std::array<Vec3d, 3>& t, double margin, const Vec3d& low, const Vec3d& high) {
  for (int a = 0; a < 3; ++a) {
    const auto c = [a](const Vec3d& p) { return a == 0 ? p.x : a == 1 ? p.y : p.z; };
    const double tLow = std::min({c(t[0]), c(t[1]), c(t[2])}) - margin;
    const double tHigh = std::max({c(t[0]), c(t[1]), c(t[2])}) + margin;
    if (tHigh < c(low) || tLow > c(high)) return false;
  }
  return true;
}

TEST(TriangleGrid, FindsEveryTriangleWhoseGrownBoxMeetsTheQuery) {
  // A fixed seed repeats the same soup and queries on each run with the same standard library.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> along(-50.0, 50.0), across(-1.0, 1.0), small(-0.3, 0.3);
  std::vector<std::array<Vec3d, 3>> triangles;
  for (int t = 0; t < 2000; ++t) {
    const Vec3d at{along(random), across(random), 0.01 * across(random)};
    // Mostly small triangles, a few long ones crossing many cells.
    const double scale = t % 100 == 0 ? 40.0 : 1.0;
    // With scale 40 a corner can lie up to 12 units from `at` along x or y, against 0.3 for the
    // others.
    triangles.push_back({at, at + Vec3d{small(random), small(random), 0.0} * scale,
                         at + Vec3d{small(random), small(random), 0.001} * scale});
  }
  const double margin = 0.01;
  const TriangleGrid grid(triangles, margin);
  std::vector<int32_t> found;
  for (int q = 0; q < 300; ++q) {
    const Vec3d low{along(random), across(random), 0.01 * across(random)};
    // Adding 0.3 keeps the x extent between 0 and 0.3, so `high` is not below `low`.
    const Vec3d high = low + Vec3d{0.5 * (small(random) + 0.3), 0.2, 0.001};
    grid.Near(low, high, found);
    // Sorted order is needed by the duplicate check and the binary search that follow.
    ASSERT_TRUE(std::is_sorted(found.begin(), found.end()));
    ASSERT_EQ(std::adjacent_find(found.begin(), found.end()), found.end()) << "each triangle once";
    // Only misses fail: the grid may also return triangles whose boxes do not meet the query.
    for (size_t t = 0; t < triangles.size(); ++t) {
      if (BoxesMeet(triangles[t], margin, low, high)) {
        ASSERT_TRUE(std::binary_search(found.begin(), found.end(), static_cast<int32_t>(t))) << "query " << q << ", triangle " << t;
      }
    }
  }
}

TEST(TriangleGrid, QueriesOutsideTheSoupAndAnEmptySoupAreSafe) {
  const TriangleGrid empty({}, 0.1);
  // The stale entry shows that a query must replace the old contents of the list, even when it
  // finds nothing.
  std::vector<int32_t> found = {5};
  empty.Near({0, 0, 0}, {1, 1, 1}, found);
  EXPECT_TRUE(found.empty());
  const TriangleGrid one({{Vec3d{0, 0, 0}, Vec3d{1, 0, 0}, Vec3d{0, 1, 0}}}, 0.0);
  // Values this large do not fit an integer cell index, so the query box has to be limited to the
  // grid before any conversion.
  one.Near({-1e300, -1e300, -1e300}, {1e300, 1e300, 1e300}, found);
  EXPECT_EQ(found, std::vector<int32_t>{0});
}

}  // namespace
