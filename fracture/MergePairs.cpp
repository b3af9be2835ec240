#include "fracture/MergePairs.h"

void ResolveMergeChains(ArenaList<IndexPair>& pairs) {
  bool changed = true;
  while (changed) {
    changed = false;
    for (int32_t x = 0; x < pairs.num - 1; ++x) {
      for (int32_t y = x + 1; y < pairs.num;) {
        if (pairs[y].to == pairs[x].from) {
          pairs[y].to = pairs[x].to;
          changed = true;
        }
        if (pairs[y] == pairs[x]) {
          pairs.RemoveFast(y);
          changed = true;
          continue;
        }
        ++y;
      }
    }
  }
}
