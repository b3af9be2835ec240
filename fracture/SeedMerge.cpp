/*
 * Thins a seed list greedily in one pass, then extends the index map to the corners appended
 * later.
 */
#include "fracture/SeedMerge.h"

#include <algorithm>
#include <vector>

#include "fracture/SeedIndex.h"

SeedMerge MergeCloseSeeds(const List<Vec3d>& seeds, double distance) {
  SeedMerge merge;
  const int32_t count = seeds.num;
  const int32_t granularity = count > 0 ? count : 1;
  merge.seeds.granularity = granularity + 4;  // room for the super-tetrahedron corners
  merge.originalIndex.granularity = granularity + 4;
  merge.mergedInto.granularity = granularity;
  std::vector<int32_t> all(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) all[static_cast<size_t>(i)] = i;
  const SeedIndex index(seeds, std::move(all));
  std::vector<int32_t> near;
  for (int32_t i = 0; i < count; ++i) {
    index.Within(seeds[i], distance, near);
    int32_t into = -1;
    for (const int32_t j : near) {
      // The query also returns i itself and later seeds; testing j < i first keeps the mergedInto
      // lookup within the entries appended so far. Hits come unsorted, hence the minimum.
      if (j < i && merge.mergedInto[j] < 0 && (into < 0 || j < into)) into = j;
    }
    merge.mergedInto.Append(into);
    if (into >= 0) {
      ++merge.merged;
      continue;
    }
    merge.seeds.Append(seeds[i]);
    merge.originalIndex.Append(i);
  }
  return merge;
}

// With 10 original seeds and 8 kept, slots 8 to 11 get 10 to 13. The four corners must be the last
// seeds.
void NameSuperTetrahedronCorners(SeedMerge& merge, int32_t originalCount) {
  for (int32_t corner = merge.originalIndex.num; corner < merge.seeds.num; ++corner) {
    merge.originalIndex.Append(originalCount + (corner - (merge.seeds.num - 4)));
  }
}
