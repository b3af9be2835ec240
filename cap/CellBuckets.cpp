/*
 * Files ids in chains threaded through arrays indexed by id, so growing the table only relinks
 * them. Insert enlarges the storage before it links, and Rehash redistributes the ids by their
 * stored keys. The bucket count starts at 64 and doubles, staying the power of two that BucketOf's
 * mask needs.
 */
#include "cap/CellBuckets.h"

#include <cmath>

uint64_t CellKey(int64_t x, int64_t y, int64_t z) {
  uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
  h ^= static_cast<uint64_t>(z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  return h;
}

bool CellCoordinate(double value, double cellSize, int64_t& cell) {
  const double scaled = value / cellSize;
  // Negated so that NaN fails too.
  if (!(std::fabs(scaled) < 0x1p40)) return false;
  // Floor rather than truncation: -0.5 belongs to cell -1, not 0.
  cell = static_cast<int64_t>(std::floor(scaled));
  return true;
}

bool CellBuckets::Insert(int32_t id, uint64_t key) {
  if (id >= next.num && (!next.SetNum(id + 1) || !keys.SetNum(id + 1))) return false;
  keys[id] = key;
  // At most half full.
  if (2 * (count + 1) > heads.num && !Rehash(heads.num < 64 ? 64 : 2 * heads.num)) return false;
  ++count;
  const int32_t bucket = BucketOf(key);
  next[id] = heads[bucket];
  heads[bucket] = id;
  return true;
}

// Files every id again in a table of `buckets` (a power of two).
bool CellBuckets::Rehash(int32_t buckets) {
  ArenaList<int32_t> fresh(16);
  if (!fresh.SetNum(buckets)) return false;
  for (int32_t& head : fresh) head = -1;
  // Ids are collected first because relinking overwrites the next entries by which the old chains
  // are walked.
  ArenaList<int32_t> filed(256);
  for (int32_t b = 0; b < heads.num; ++b) {
    for (int32_t id = heads[b]; id >= 0; id = next[id]) {
      if (filed.Append(id) < 0) return false;
    }
  }
  heads.Swap(fresh);
  for (int32_t id : filed) {
    const int32_t bucket = BucketOf(keys[id]);
    next[id] = heads[bucket];
    heads[bucket] = id;
  }
  return true;
}
