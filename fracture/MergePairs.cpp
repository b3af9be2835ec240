// Chain resolution of merge records: the literal passes, and the same passes
// replayed through indexes of the records by target and by source.
//
// In the step of record x, the later records that the literal inner loop
// changes are those whose target is x's source (redirected to x's target) and
// the copies of x (removed). The two sets never meet: a redirected record keeps
// a source other than x's, since every record maps a higher index to a lower
// one. A removal moves the last record into the freed slot, where the loop looks
// at it next; so every later record is looked at exactly once unless it is
// removed, and the step's result is: all those redirections, then the copies
// removed lowest slot first, a copy moved into a freed slot being the next one
// removed. The indexes give both sets directly, so a step costs its changes
// (and a few lookups) instead of a scan of every later record.
#include "fracture/MergePairs.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace {

// Up to this many records the literal passes are quicker than the check below,
// and up to kIndexedFrom quicker than building indexes (a few hundred
// nanoseconds per record and pass against one per pair of records).
constexpr int32_t kPassesUpTo = 48;
constexpr int32_t kIndexedFrom = 512;

class RecordIndex {
 public:
  explicit RecordIndex(ArenaList<IndexPair>& pairs) : pairs_(pairs) {
    for (const IndexPair& p : pairs) {
      values_.push_back(p.from);
      values_.push_back(p.to);
    }
    std::sort(values_.begin(), values_.end());
    values_.erase(std::unique(values_.begin(), values_.end()), values_.end());
    byTarget_.resize(values_.size());
    bySource_.resize(values_.size());
    for (int32_t y = 0; y < pairs.num; ++y) Insert(y);
  }

  // One pass over the records; true when it changed anything.
  bool Pass() {
    bool changed = false;
    std::vector<int32_t> redirected;
    for (int32_t x = 0; x < pairs_.num - 1; ++x) {
      const IndexPair step = pairs_[x];
      std::set<int32_t>& aimingAtSource = byTarget_[Id(step.from)];
      redirected.assign(aimingAtSource.upper_bound(x), aimingAtSource.end());
      for (const int32_t y : redirected) {
        Erase(y);
        pairs_[y].to = step.to;
        Insert(y);
        changed = true;
      }
      std::set<std::pair<int32_t, int32_t>>& sameSource = bySource_[Id(step.from)];
      for (;;) {
        const auto copy = sameSource.lower_bound({step.to, x + 1});
        if (copy == sameSource.end() || copy->first != step.to) break;
        RemoveFast(copy->second);
        changed = true;
      }
    }
    return changed;
  }

 private:
  size_t Id(int32_t value) const {
    return static_cast<size_t>(std::lower_bound(values_.begin(), values_.end(), value) - values_.begin());
  }
  void Insert(int32_t y) {
    byTarget_[Id(pairs_[y].to)].insert(y);
    bySource_[Id(pairs_[y].from)].insert({pairs_[y].to, y});
  }
  void Erase(int32_t y) {
    byTarget_[Id(pairs_[y].to)].erase(y);
    bySource_[Id(pairs_[y].from)].erase({pairs_[y].to, y});
  }
  void RemoveFast(int32_t y) {
    const int32_t last = pairs_.num - 1;
    Erase(y);
    if (y != last) Erase(last);
    pairs_.RemoveFast(y);
    if (y != last) Insert(y);
  }

  ArenaList<IndexPair>& pairs_;
  std::vector<int32_t> values_;                                   // every source and target, sorted
  std::vector<std::set<int32_t>> byTarget_;                       // per value: slots of the records aiming at it
  std::vector<std::set<std::pair<int32_t, int32_t>>> bySource_;  // per value: (target, slot) of its records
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

namespace {

// No record aims at a source and no two are equal: the first pass changes
// nothing, and the passes end with the list as it is (most weld lists: points
// merged away by earlier clips, each paired with the one it went to).
bool NothingToResolve(const ArenaList<IndexPair>& pairs) {
  std::vector<int32_t> sources;
  std::vector<std::pair<int32_t, int32_t>> records;
  sources.reserve(static_cast<size_t>(pairs.num));
  records.reserve(static_cast<size_t>(pairs.num));
  for (const IndexPair& p : pairs) {
    sources.push_back(p.from);
    records.emplace_back(p.from, p.to);
  }
  std::sort(sources.begin(), sources.end());
  for (const IndexPair& p : pairs) {
    if (std::binary_search(sources.begin(), sources.end(), p.to)) return false;
  }
  std::sort(records.begin(), records.end());
  return std::adjacent_find(records.begin(), records.end()) == records.end();
}

}  // namespace

void ResolveMergeChains(ArenaList<IndexPair>& pairs) {
  if (pairs.num <= kPassesUpTo) return ResolveMergeChainsByPasses(pairs);
  if (NothingToResolve(pairs)) return;
  if (pairs.num < kIndexedFrom) return ResolveMergeChainsByPasses(pairs);
  RecordIndex index(pairs);
  while (index.Pass()) {
  }
}
