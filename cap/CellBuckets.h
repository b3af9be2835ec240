// Ids hashed by the grid cell they fall in, for searches of close points that
// look only at the cells next to a point's own instead of at every point.
//
// A cell is named by up to three integers, folded into one 64-bit key; ids
// sharing a bucket are chained, and a visit filters them by key.
// All storage comes from the scratch arena.
#pragma once

#include <cstdint>

#include "core/List.h"

// The key of cell (x, y, z).
uint64_t CellKey(int64_t x, int64_t y, int64_t z = 0);

// The cell coordinate of `value` on a grid of `cellSize`; false when it is not
// finite or too far out for the cell to be named exactly (beyond 2^40 cells).
bool CellCoordinate(double value, double cellSize, int64_t& cell);

struct CellBuckets {
  ArenaList<int32_t> heads{16};   // per bucket: the newest id in it, -1 for none
  ArenaList<int32_t> next{256};   // per id: the next id in its bucket, -1
  ArenaList<uint64_t> keys{256};  // per id: its cell key
  int32_t count = 0;

  // Files `id` (each id at most once) under `key`. False when the arena ran out.
  bool Insert(int32_t id, uint64_t key);

  // Calls visit(id) for every id filed under `key`.
  template <typename Visit>
  void ForEachWithKey(uint64_t key, Visit visit) const {
    if (heads.num == 0) return;
    for (int32_t id = heads[BucketOf(key)]; id >= 0; id = next[id]) {
      if (keys[id] == key) visit(id);
    }
  }

 private:
  int32_t BucketOf(uint64_t key) const { return static_cast<int32_t>(key & static_cast<uint64_t>(heads.num - 1)); }
  bool Rehash(int32_t buckets);
};
