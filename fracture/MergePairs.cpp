// Chain resolution of merge records: the literal passes, and the same passes with
// the records found through an index instead of a scan of the whole list.
#include "fracture/MergePairs.h"

#include <algorithm>
#include <climits>
#include <set>
#include <unordered_map>

namespace {

// Below this many records the scans are cheaper than keeping an index.
constexpr int32_t kIndexedRecords = 256;

// Positions of the records by target and by whole record, kept current as a pass
// redirects and moves them.
class RecordPositions {
 public:
  explicit RecordPositions(const ArenaList<IndexPair>& pairs) {
    for (int32_t i = 0; i < pairs.num; ++i) Insert(pairs[i], i);
  }
  void Insert(const IndexPair& p, int32_t at) {
    byTarget_[p.to].insert(at);
    byRecord_[Key(p)].insert(at);
  }
  void Erase(const IndexPair& p, int32_t at) {
    byTarget_[p.to].erase(at);
    byRecord_[Key(p)].erase(at);
  }
  // The first position at or after `at` of a record with target `to`, INT32_MAX when none.
  int32_t NextWithTarget(int32_t to, int32_t at) const { return NextIn(byTarget_, to, at); }
  // The first position at or after `at` of a record equal to p, INT32_MAX when none.
  int32_t NextEqual(const IndexPair& p, int32_t at) const { return NextIn(byRecord_, Key(p), at); }

 private:
  static int64_t Key(const IndexPair& p) { return static_cast<int64_t>(p.from) << 32 | static_cast<uint32_t>(p.to); }
  template <typename Map, typename K>
  static int32_t NextIn(const Map& map, const K& key, int32_t at) {
    const auto found = map.find(key);
    if (found == map.end()) return INT32_MAX;
    const auto next = found->second.lower_bound(at);
    return next == found->second.end() ? INT32_MAX : *next;
  }

  std::unordered_map<int32_t, std::set<int32_t>> byTarget_;
  std::unordered_map<int64_t, std::set<int32_t>> byRecord_;
};

}  // namespace

void ResolveMergeChainsByPasses(ArenaList<IndexPair>& pairs) {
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

// For record x = (F, T), the scan over y > x changes only the records with target
// F (redirected to T, and then never equal to x, since a target stays below its
// source) and the copies of x (removed, the last record taking the slot, which is
// examined next); every other record is passed over. So the same steps, in the
// same order, visit just those records, found through the index.
void ResolveMergeChains(ArenaList<IndexPair>& pairs) {
  const bool targetsBelowSources =
      std::all_of(pairs.begin(), pairs.end(), [](const IndexPair& p) { return p.to < p.from; });
  if (pairs.num < kIndexedRecords || !targetsBelowSources) {
    ResolveMergeChainsByPasses(pairs);
    return;
  }
  RecordPositions positions(pairs);
  bool changed = true;
  while (changed) {
    changed = false;
    for (int32_t x = 0; x < pairs.num - 1; ++x) {
      const IndexPair source = pairs[x];
      for (int32_t y = x + 1;;) {
        const int32_t redirected = positions.NextWithTarget(source.from, y);
        y = std::min(redirected, positions.NextEqual(source, y));
        if (y >= pairs.num) break;
        changed = true;
        positions.Erase(pairs[y], y);
        if (y == redirected) {
          pairs[y].to = source.to;
          positions.Insert(pairs[y], y);
          ++y;
          continue;
        }
        const int32_t last = pairs.num - 1;
        if (last != y) {
          positions.Erase(pairs[last], last);
          positions.Insert(pairs[last], y);
        }
        pairs.RemoveFast(y);
      }
    }
  }
}
