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
    for (const IndexPair& pair : pairs) {
      tracked_.push_back(pair.from);
      if (withTargets) tracked_.push_back(pair.to);
    }
    std::sort(tracked_.begin(), tracked_.end());
    tracked_.erase(std::unique(tracked_.begin(), tracked_.end()), tracked_.end());
    lists_.resize(tracked_.size());
    if (tracked_.back() < 0) return;
    // A bit per point up to the largest tracked one: the sweep asks it three
    // times per triangle, and a few words per thousand points stay in cache.
    bits_.assign(static_cast<size_t>(tracked_.back()) / 64 + 1, 0);
    for (const int32_t v : tracked_) {
      if (v >= 0) bits_[static_cast<size_t>(v) / 64] |= uint64_t{1} << (v % 64);
    }
    std::vector<std::pair<int32_t, int32_t>> hits;  // (point, triangle), in sweep order
    for (unsigned o = 0; o < triangleVertices.length(); o += 3) {
      const int32_t* corner = &triangleVertices[o];
      if (Collapsed(corner)) {
        collapsedFound_ = true;
        return;
      }
      for (int32_t k = 0; k < 3; ++k) {
        if (IsTracked(corner[k])) hits.emplace_back(corner[k], static_cast<int32_t>(o / 3));
      }
    }
    std::vector<int32_t> counts(tracked_.size(), 0);
    std::vector<int32_t> slotOfHit(hits.size());
    for (size_t h = 0; h < hits.size(); ++h) {
      slotOfHit[h] = Slot(hits[h].first);
      ++counts[static_cast<size_t>(slotOfHit[h])];
    }
    // Room for the few triangles a list gains from the merges.
    for (size_t slot = 0; slot < lists_.size(); ++slot) {
      if (counts[slot] > 0) lists_[slot].reserve(static_cast<size_t>(counts[slot]) + 4);
    }
    for (size_t h = 0; h < hits.size(); ++h) lists_[static_cast<size_t>(slotOfHit[h])].push_back(hits[h].second);
  }
  bool CollapsedFound() const { return collapsedFound_; }
  // The list of a tracked point; null for any other point.
  std::vector<int32_t>* Find(int32_t point) {
    if (!IsTracked(point)) return nullptr;
    return &lists_[static_cast<size_t>(Slot(point))];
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
  bool IsTracked(int32_t point) const {
    const size_t word = static_cast<uint32_t>(point) / 64;
    return point >= 0 && word < bits_.size() && (bits_[word] >> (point % 64) & 1) != 0;
  }
  int32_t Slot(int32_t point) const {
    return static_cast<int32_t>(std::lower_bound(tracked_.begin(), tracked_.end(), point) - tracked_.begin());
  }

  std::vector<int32_t> tracked_;  // sorted, each once
  std::vector<uint64_t> bits_;    // per point up to the largest tracked one: tracked or not
  std::vector<std::vector<int32_t>> lists_;  // per entry of tracked_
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
                                  ArenaList<uint8_t>& capFlags) {
  if (pairs.num == 0) return;
  TrianglesOfPoint trianglesOf(triangleVertices, pairs, true);
  if (trianglesOf.CollapsedFound()) {
    ApplyMergePairsByScans(pairs, triangleVertices, capFlags);
    RemoveOppositeTwins(pairs, triangleVertices, capFlags);
    return;
  }
  ApplyThroughLists(pairs, trianglesOf, triangleVertices, capFlags);
  std::vector<int32_t> targets;
  targets.reserve(static_cast<size_t>(pairs.num));
  for (const IndexPair& pair : pairs) targets.push_back(pair.to);
  std::sort(targets.begin(), targets.end());
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
  std::vector<int32_t> holding;
  for (const int32_t target : targets) {
    const std::vector<int32_t>* list = trianglesOf.Find(target);
    if (list) holding.insert(holding.end(), list->begin(), list->end());
  }
  // A triangle with two targets among its corners is in two lists.
  std::sort(holding.begin(), holding.end());
  holding.erase(std::unique(holding.begin(), holding.end()), holding.end());
  RemoveOppositeTwinsAmong(holding, triangleVertices, capFlags);
}
