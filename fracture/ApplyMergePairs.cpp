// Applying merge pairs to the triangles: the literal scan and the same walk
// restricted to the triangles that hold each pair's source.
//
// The literal scan, for one pair (f, g), visits positions o = 0, 1, ... and, where
// a triangle collapses, moves the last triangle into o and visits o again. Only
// triangles holding f change; a triangle without f is visited unchanged and, as
// long as no triangle starts out collapsed, is never removed. So the scan is the
// same as visiting the positions of f's triangles in ascending order, where a
// collapse at o that moves the last triangle in makes o the next position to
// visit when that triangle holds f (it was then the largest pending position).
// The lists follow every change of the triangles they name, so lists kept for
// the targets as well name, once all pairs are applied, exactly the triangles
// that hold a target: the fins a weld leaves are looked for there.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "fracture/Weld.h"

namespace {

bool Collapsed(const int32_t* corner) {
  return corner[0] == corner[1] || corner[1] == corner[2] || corner[0] == corner[2];
}

// Positions of the triangles holding each tracked point (every source of a
// pair, and every target when asked), kept current as triangles change corners,
// collapse and move. Only those lists are ever read (a pair visits its source's
// list), so the bookkeeping of every other point is skipped: a whole-mesh table
// of lists per call costs more than the merges when there are few of them.
class TrianglesOfPoint {
 public:
  // Lists every triangle of the tracked points in one sweep, which also tells
  // whether some triangle has two equal corners (then the lists are not to be
  // used, and the sweep stops there).
  TrianglesOfPoint(const MIntArray& triangleVertices, const ArenaList<IndexPair>& pairs, bool withTargets) {
    int32_t largest = -1;
    for (const IndexPair& pair : pairs) largest = std::max({largest, pair.from, withTargets ? pair.to : -1});
    if (largest < 0) return;
    // A bit per point up to the largest tracked one, which the sweep asks three
    // times per triangle (a few words per thousand points stay in cache), and
    // the slot of each tracked point, read only where its bit is set (so the
    // rest is never written). Slots in order of first mention, so no sort.
    const size_t span = static_cast<size_t>(largest) + 1;
    bits_.assign(span / 64 + 1, 0);
    slots_ = std::make_unique_for_overwrite<int32_t[]>(span);
    const auto track = [this](int32_t v) {
      if (v < 0 || IsTracked(v)) return;
      bits_[static_cast<size_t>(v) / 64] |= uint64_t{1} << (static_cast<uint32_t>(v) % 64);
      slots_[static_cast<size_t>(v)] = static_cast<int32_t>(lists_.size());
      lists_.emplace_back();
    };
    for (const IndexPair& pair : pairs) {
      track(pair.from);
      if (withTargets) track(pair.to);
    }
    std::vector<std::pair<int32_t, int32_t>> hits;  // (slot, triangle), in sweep order
    for (unsigned o = 0; o < triangleVertices.length(); o += 3) {
      const int32_t* corner = &triangleVertices[o];
      if (Collapsed(corner)) {
        collapsedFound_ = true;
        return;
      }
      if (!IsTracked(corner[0]) && !IsTracked(corner[1]) && !IsTracked(corner[2])) continue;
      for (int32_t k = 0; k < 3; ++k) {
        if (IsTracked(corner[k])) hits.emplace_back(slots_[static_cast<size_t>(corner[k])], static_cast<int32_t>(o / 3));
      }
    }
    std::vector<int32_t> counts(lists_.size(), 0);
    for (const auto& [slot, t] : hits) ++counts[static_cast<size_t>(slot)];
    // Room for the few triangles a list gains from the merges.
    for (size_t slot = 0; slot < lists_.size(); ++slot) {
      if (counts[slot] > 0) lists_[slot].reserve(static_cast<size_t>(counts[slot]) + 4);
    }
    for (const auto& [slot, t] : hits) lists_[static_cast<size_t>(slot)].push_back(t);
  }
  bool CollapsedFound() const { return collapsedFound_; }
  // The list of a tracked point; null for any other point.
  std::vector<int32_t>* Find(int32_t point) {
    if (!IsTracked(point)) return nullptr;
    return &lists_[static_cast<size_t>(slots_[static_cast<size_t>(point)])];
  }
  void Add(int32_t point, int32_t position) {
    std::vector<int32_t>* list = Find(point);
    if (list) list->push_back(position);
  }
  void Replace(int32_t point, int32_t oldPosition, int32_t newPosition) {
    std::vector<int32_t>* list = Find(point);
    if (list) *std::find(list->begin(), list->end(), oldPosition) = newPosition;
  }
  void Remove(int32_t point, int32_t position) {
    std::vector<int32_t>* list = Find(point);
    if (list) list->erase(std::find(list->begin(), list->end(), position));
  }

 private:
  // A negative point gives a word beyond the bits.
  bool IsTracked(int32_t point) const {
    const uint32_t p = static_cast<uint32_t>(point);
    return p / 64 < bits_.size() && (bits_[p / 64] >> (p % 64) & 1) != 0;
  }

  std::vector<uint64_t> bits_;    // per point up to the largest tracked one: tracked or not
  std::unique_ptr<int32_t[]> slots_;  // per tracked point: its entry of lists_
  std::vector<std::vector<int32_t>> lists_;
  bool collapsedFound_ = false;
};

// The walk of ApplyMergePairs over lists already made.
void ApplyThroughLists(const ArenaList<IndexPair>& pairs, TrianglesOfPoint& trianglesOf, MIntArray& triangleVertices,
                       ArenaList<uint8_t>& capFlags) {
  std::vector<int32_t> pending;
  for (const IndexPair& pair : pairs) {
    const int32_t from = pair.from, to = pair.to;
    std::vector<int32_t>* ofFrom = trianglesOf.Find(from);
    if (ofFrom == nullptr || ofFrom->empty()) continue;  // a point merged away before: nothing holds it
    pending = *ofFrom;
    ofFrom->clear();  // after this pair no triangle holds `from`
    std::sort(pending.begin(), pending.end());
    size_t next = 0;
    while (next < pending.size()) {
      const int32_t t = pending[next];
      int32_t* corner = &triangleVertices[static_cast<unsigned>(3 * t)];
      for (int32_t k = 0; k < 3; ++k) {
        if (corner[k] == from) corner[k] = to;
      }
      if (!Collapsed(corner)) {
        trianglesOf.Add(to, t);
        ++next;
        continue;
      }
      // A triangle collapses only when it held `to` besides `from`: it leaves
      // the lists of `to` and of its third corner, and the last triangle takes
      // its place.
      trianglesOf.Remove(to, t);
      for (int32_t k = 0; k < 3; ++k) {
        if (corner[k] != to) trianglesOf.Remove(corner[k], t);
      }
      const int32_t last = static_cast<int32_t>(triangleVertices.length() / 3) - 1;
      if (last != t) {
        int32_t* moved = &triangleVertices[static_cast<unsigned>(3 * last)];
        const bool holdsFrom = moved[0] == from || moved[1] == from || moved[2] == from;
        for (int32_t k = 0; k < 3; ++k) {
          if (moved[k] != from) trianglesOf.Replace(moved[k], last, t);
          corner[k] = moved[k];
        }
        if (holdsFrom) {
          // It was the largest pending position; it is visited next at t.
          pending.pop_back();
          triangleVertices.setLength(static_cast<unsigned>(3 * last));
          capFlags.RemoveFast(t);
          continue;
        }
      }
      triangleVertices.setLength(static_cast<unsigned>(3 * last));
      capFlags.RemoveFast(t);
      ++next;
    }
  }
}

}  // namespace

void ApplyMergePairsByScans(const ArenaList<IndexPair>& pairs, MIntArray& triangleVertices,
                            ArenaList<uint8_t>& capFlags) {
  for (int32_t x = 0; x < pairs.num; ++x) {
    const int32_t from = pairs[x].from;
    const int32_t to = pairs[x].to;
    for (unsigned o = 0; o < triangleVertices.length();) {
      int32_t* corner = &triangleVertices[o];
      for (int32_t k = 0; k < 3; ++k) {
        if (corner[k] == from) corner[k] = to;
      }
      if (!Collapsed(corner)) {
        o += 3;
        continue;
      }
      const unsigned last = triangleVertices.length() - 3;
      for (unsigned k = 0; k < 3; ++k) triangleVertices[o + k] = triangleVertices[last + k];
      triangleVertices.setLength(last);
      capFlags.RemoveFast(static_cast<int32_t>(o / 3));
    }
  }
}

void ApplyMergePairs(const ArenaList<IndexPair>& pairs, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags) {
  if (pairs.num == 0) return;
  TrianglesOfPoint trianglesOf(triangleVertices, pairs, false);
  if (trianglesOf.CollapsedFound()) return ApplyMergePairsByScans(pairs, triangleVertices, capFlags);
  ApplyThroughLists(pairs, trianglesOf, triangleVertices, capFlags);
}

void ApplyMergePairsAndRemoveFins(const ArenaList<IndexPair>& pairs, MIntArray& triangleVertices,
                                  ArenaList<uint8_t>& capFlags, bool literal) {
  if (literal) {
    ApplyMergePairs(pairs, triangleVertices, capFlags);
    RemoveOppositeTwins(pairs, triangleVertices, capFlags);
    return;
  }
  if (pairs.num == 0) return;
  TrianglesOfPoint trianglesOf(triangleVertices, pairs, true);
  if (trianglesOf.CollapsedFound()) {
    ApplyMergePairsByScans(pairs, triangleVertices, capFlags);
    RemoveOppositeTwins(pairs, triangleVertices, capFlags);
    return;
  }
  ApplyThroughLists(pairs, trianglesOf, triangleVertices, capFlags);
  // Each triangle once, from the list of its first corner that is a target;
  // the removal orders its candidates itself.
  int32_t largestTarget = -1;
  for (const IndexPair& pair : pairs) largestTarget = std::max(largestTarget, pair.to);
  std::vector<char> isTarget(static_cast<size_t>(largestTarget + 1), 0);
  for (const IndexPair& pair : pairs) {
    if (pair.to >= 0) isTarget[static_cast<size_t>(pair.to)] = 1;
  }
  const auto targetAt = [&isTarget](int32_t v) {
    return v >= 0 && static_cast<size_t>(v) < isTarget.size() && isTarget[static_cast<size_t>(v)] != 0;
  };
  std::vector<int32_t> holding;
  for (const IndexPair& pair : pairs) {
    if (!targetAt(pair.to) || isTarget[static_cast<size_t>(pair.to)] == 2) continue;
    isTarget[static_cast<size_t>(pair.to)] = 2;  // listed; still a target
    for (const int32_t t : *trianglesOf.Find(pair.to)) {
      const int32_t* corner = &triangleVertices[static_cast<unsigned>(3 * t)];
      const int32_t first = targetAt(corner[0]) ? corner[0] : targetAt(corner[1]) ? corner[1] : corner[2];
      if (first == pair.to) holding.push_back(t);
    }
  }
  RemoveOppositeTwinsAmong(holding, triangleVertices, capFlags);
}
