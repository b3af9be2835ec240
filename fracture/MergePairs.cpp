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
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// A set kept as a sorted array: the indexes hold a few entries per value, where
// an array is found, grown and shrunk far faster than a tree of nodes. The
// first few entries live in the set itself, so that most values need no
// allocation of their own.
template <typename T>
class SortedVector {
 public:
  using const_iterator = const T*;
  const_iterator begin() const { return Data(); }
  const_iterator end() const { return Data() + size_; }
  const_iterator lower_bound(const T& v) const { return std::lower_bound(begin(), end(), v); }
  const_iterator upper_bound(const T& v) const { return std::upper_bound(begin(), end(), v); }
  void insert(const T& v) {
    if (size_ == Capacity()) Grow();
    T* data = Data();
    T* at = std::lower_bound(data, data + size_, v);
    std::move_backward(at, data + size_, data + size_ + 1);
    *at = v;
    ++size_;
  }
  void erase(const T& v) {  // v must be present
    T* data = Data();
    T* at = std::lower_bound(data, data + size_, v);
    std::move(at + 1, data + size_, at);
    --size_;
  }

 private:
  static constexpr size_t kInline = 4;
  size_t Capacity() const { return heap_.empty() ? kInline : heap_.size(); }
  T* Data() { return heap_.empty() ? inline_.data() : heap_.data(); }
  const T* Data() const { return heap_.empty() ? inline_.data() : heap_.data(); }
  void Grow() {
    std::vector<T> larger(2 * Capacity());
    std::copy(Data(), Data() + size_, larger.begin());
    heap_.swap(larger);
  }

  std::array<T, kInline> inline_{};
  std::vector<T> heap_;  // once the entries outgrow inline_; never shrinks
  size_t size_ = 0;
};

// Dense ids for the values of the records, in order of first mention: an open
// addressing table of at least twice as many slots as values, so no sort.
class ValueNumbering {
 public:
  explicit ValueNumbering(size_t atMost) {
    size_t slots = 16;
    while (slots < 2 * atMost) slots *= 2;
    keys_.assign(slots, 0);
    ids_.assign(slots, -1);
  }
  // The id of v, given the next one when v is new.
  size_t Of(int32_t v) {
    const size_t mask = keys_.size() - 1;
    for (size_t at = Hash(v) & mask;; at = (at + 1) & mask) {
      if (ids_[at] < 0) {
        keys_[at] = v;
        ids_[at] = static_cast<int32_t>(count_++);
        return static_cast<size_t>(ids_[at]);
      }
      if (keys_[at] == v) return static_cast<size_t>(ids_[at]);
    }
  }
  size_t Count() const { return count_; }

 private:
  static size_t Hash(int32_t v) {
    const uint64_t h = static_cast<uint32_t>(v) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
  std::vector<int32_t> keys_;
  std::vector<int32_t> ids_;  // -1: empty slot
  size_t count_ = 0;
};

// Up to this many records the literal passes are quicker than the check below,
// and up to kIndexedFrom quicker than building indexes (a few hundred
// nanoseconds per record and pass against one per pair of records).
constexpr int32_t kPassesUpTo = 48;
constexpr int32_t kIndexedFrom = 512;

class RecordIndex {
 public:
  explicit RecordIndex(ArenaList<IndexPair>& pairs) : pairs_(pairs) {
    ValueNumbering values(2 * static_cast<size_t>(pairs.num));
    ids_.reserve(static_cast<size_t>(pairs.num));
    for (const IndexPair& p : pairs) {
      const size_t from = values.Of(p.from);
      ids_.push_back({from, values.Of(p.to)});
    }
    byTarget_.resize(values.Count());
    bySource_.resize(values.Count());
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

  // The ids of a record's source and target.
  struct ValueIds {
    size_t from, to;
  };

  ArenaList<IndexPair>& pairs_;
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
