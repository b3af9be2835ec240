// Seeds merged before the tetrahedralization: the first of a close group kept,
// the names of the original list carried through, the corners named after it.
#include <gtest/gtest.h>

#include <vector>

#include "fracture/SeedMerge.h"

namespace {

List<Vec3d> Points(const std::vector<Vec3d>& values) {
  List<Vec3d> points;
  for (const Vec3d& p : values) points.Append(p);
  return points;
}

std::vector<int32_t> Values(const List<int32_t>& list) { return {list.begin(), list.end()}; }

TEST(SeedMerge, TheFirstOfCloseSeedsIsKeptAndTheOthersNamed) {
  const double d = kSeedMergeDistance;
  struct Case {
    const char* name;
    std::vector<Vec3d> seeds;
    std::vector<int32_t> kept;        // original indices of the kept seeds
    std::vector<int32_t> mergedInto;  // per original seed
  };
  const Case cases[] = {
      {"nothing close", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, {-1, -1, -1}},
      {"no seed", {}, {}, {}},
      {"exact duplicates", {{1, 1, 1}, {2, 2, 2}, {1, 1, 1}, {1, 1, 1}}, {0, 1}, {-1, -1, 0, 0}},
      {"1e-7 apart, later seeds keep their names", {{0, 0, 0}, {3, 0, 0}, {3 + 1e-7, 0, 0}, {0, 3, 0}},
       {0, 1, 3}, {-1, -1, 1, -1}},
      {"at the distance merged, just beyond kept", {{0, 0, 0}, {d, 0, 0}, {0, 0, 5}, {0, 0, 5 + 1.001 * d}},
       {0, 2, 3}, {-1, 0, -1, -1}},
      // 1 joins 0; 2 is near only 1, which is gone, so it stays; 3 is near 0 and 2 and joins the earlier.
      {"a chain: a seed near only a merged one is kept",
       {{0, 0, 0}, {0.75 * d, 0, 0}, {1.5 * d, 0, 0}, {0.75 * d, 0.6 * d, 0}}, {0, 2}, {-1, 0, -1, 0}},
  };
  for (const Case& c : cases) {
    const List<Vec3d> seeds = Points(c.seeds);
    SeedMerge merge = MergeCloseSeeds(seeds);
    EXPECT_EQ(Values(merge.originalIndex), c.kept) << c.name;
    EXPECT_EQ(Values(merge.mergedInto), c.mergedInto) << c.name;
    EXPECT_EQ(merge.merged, static_cast<int32_t>(c.seeds.size() - c.kept.size())) << c.name;
    ASSERT_EQ(merge.seeds.num, static_cast<int32_t>(c.kept.size())) << c.name;
    for (int32_t k = 0; k < merge.seeds.num; ++k) {
      const Vec3d& original = c.seeds[static_cast<size_t>(c.kept[static_cast<size_t>(k)])];
      EXPECT_TRUE(merge.seeds[k].x == original.x && merge.seeds[k].y == original.y && merge.seeds[k].z == original.z)
          << c.name << ", kept seed " << k << " is its original, unmoved";
    }
  }
}

TEST(SeedMerge, SuperTetrahedronCornersAreNamedAfterTheOriginalList) {
  SeedMerge merge = MergeCloseSeeds(Points({{0, 0, 0}, {0, 0, 1e-9}, {4, 0, 0}}));
  for (int corner = 0; corner < 4; ++corner) merge.seeds.Append(Vec3d(100.0 * corner, 0, 0));
  NameSuperTetrahedronCorners(merge, 3);
  EXPECT_EQ(Values(merge.originalIndex), (std::vector<int32_t>{0, 2, 3, 4, 5, 6}));
}

}  // namespace
