// The seed kd-tree against a scan of every point: random, duplicated and grid
// points (many ties on the split coordinates), radii from zero to all points.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "fracture/SeedIndex.h"

namespace {

std::vector<int32_t> Scan(const List<Vec3d>& points, const std::vector<int32_t>& members, const Vec3d& q,
                          double radius) {
  std::vector<int32_t> found;
  for (const int32_t m : members) {
    const Vec3d d = points[m] - q;
    if (Dot(d, d) <= radius * radius) found.push_back(m);
  }
  return found;
}

TEST(SeedIndex, FindsExactlyThePointsOfTheBallWhateverTheLayout) {
  struct Layout {
    const char* name;
    int count;
    bool grid;
    bool duplicates;
  };
  const Layout layouts[] = {{"empty", 0, false, false},        {"one point", 1, false, false},
                            {"random", 500, false, false},     {"random with duplicates", 400, false, true},
                            {"grid, ties on every axis", 343, true, false}};
  std::mt19937 random(3);
  std::uniform_real_distribution<double> unit(-5.0, 5.0);
  for (const Layout& layout : layouts) {
    List<Vec3d> points;
    for (int i = 0; i < layout.count; ++i) {
      if (layout.grid) {
        points.Append(Vec3d(i % 7, (i / 7) % 7, i / 49));
      } else if (layout.duplicates && i % 3 == 2) {
        points.Append(points[i - 1]);
      } else {
        points.Append(Vec3d(unit(random), unit(random), unit(random)));
      }
    }
    // Every other point indexed: members need not be the whole list.
    std::vector<int32_t> members;
    for (int i = 0; i < layout.count; i += 2) members.push_back(i);
    const SeedIndex index(points, members);
    EXPECT_EQ(index.Size(), static_cast<int32_t>(members.size())) << layout.name;
    std::vector<int32_t> found;
    for (int query = 0; query < 200; ++query) {
      // Queries at points themselves (radius 0 and exact grid distances) and anywhere.
      const Vec3d q = query % 2 == 0 && layout.count > 0 ? points[query % layout.count]
                                                         : Vec3d(unit(random), unit(random), unit(random));
      for (const double radius : {0.0, 1.0, 2.5, 20.0}) {
        index.Within(q, radius, found);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, Scan(points, members, q, radius)) << layout.name << ", radius " << radius;
      }
    }
    index.Within(Vec3d(0, 0, 0), -1.0, found);
    EXPECT_TRUE(found.empty()) << layout.name << ": a negative radius holds nothing";
  }
}

}  // namespace
