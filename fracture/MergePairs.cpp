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
#include <utility>
#include <vector>

namespace {

// A set kept as a sorted vector: the indexes hold a few entries per value, where
// a vector is found, grown and shrunk far faster than a tree of nodes.
template <typename T>
class SortedVector {
 public:
  using const_iterator = typename std::vector<T>::const_iterator;
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  const_iterator lower_bound(const T& v) const { return std::lower_bound(items_.begin(), items_.end(), v); }
  const_iterator upper_bound(const T& v) const { return std::upper_bound(items_.begin(), items_.end(), v); }
  void insert(const T& v) { items_.insert(lower_bound(v), v); }
  void erase(const T& v) { items_.erase(lower_bound(v)); }  // v must be present

 private:
  std::vector<T> items_;
};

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
    ids_.reserve(static_cast<size_t>(pairs.num));
    for (const IndexPair& p : pairs) ids_.push_back({Id(p.from), Id(p.to)});
    for (int32_t y = 0; y < pairs.num; ++y) Insert(y);
  }

  // One pass over the records; true when it changed anything.
  bool Pass() {
    bool changed = false;
    std::vector<int32_t> redirected;
    for (int32_t x = 0; x < pairs_.num - 1; ++x) {
      const IndexPair step = pairs_[x];
      const ValueIds stepIds = ids_[static_cast<size_t>(x)];
      const SortedVector<int32_t>& aimingAtSource = byTarget_[stepIds.from];
      redirected.assign(aimingAtSource.upper_bound(x), aimingAtSource.end());
      for (const int32_t y : redirected) {
        Erase(y);
        pairs_[y].to = step.to;
        ids_[static_cast<size_t>(y)].to = stepIds.to;
        Insert(y);
        changed = true;
      }
      const SortedVector<std::pair<int32_t, int32_t>>& sameSource = bySource_[stepIds.from];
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
    const ValueIds& id = ids_[static_cast<size_t>(y)];
    byTarget_[id.to].insert(y);
    bySource_[id.from].insert({pairs_[y].to, y});
  }
  void Erase(int32_t y) {
    const ValueIds& id = ids_[static_cast<size_t>(y)];
    byTarget_[id.to].erase(y);
    bySource_[id.from].erase({pairs_[y].to, y});
  }
  void RemoveFast(int32_t y) {
    const int32_t last = pairs_.num - 1;
    Erase(y);
    if (y != last) Erase(last);
    pairs_.RemoveFast(y);
    ids_[static_cast<size_t>(y)] = ids_[static_cast<size_t>(last)];
    ids_.pop_back();
    if (y != last) Insert(y);
  }

  // Positions in values_ of a record's source and target.
  struct ValueIds {
    size_t from, to;
  };

  ArenaList<IndexPair>& pairs_;
  std::vector<int32_t> values_;                                   // every source and target, sorted
  std::vector<ValueIds> ids_;                                     // per slot, moved with its record
  std::vector<SortedVector<int32_t>> byTarget_;                       // per value: slots of the records aiming at it
  std::vector<SortedVector<std::pair<int32_t, int32_t>>> bySource_;  // per value: (target, slot) of its records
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
