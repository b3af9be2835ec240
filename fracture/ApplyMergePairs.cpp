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
#include <algorithm>
#include <vector>

#include "fracture/Weld.h"

namespace {

bool Collapsed(const int32_t* corner) {
  return corner[0] == corner[1] || corner[1] == corner[2] || corner[0] == corner[2];
}

// Positions of the triangles holding each point that is the source of some
// pair, kept current as triangles change corners, collapse and move. Only those
// lists are ever read (a pair visits its source's list), so the bookkeeping of
// every other point is skipped: a whole-mesh table of lists per call costs more
// than the merges when there are few of them.
class TrianglesOfPoint {
 public:
  // Lists every triangle of the sources in one sweep, which also tells whether
  // some triangle has two equal corners (then the lists are not to be used).
  TrianglesOfPoint(const MIntArray& triangleVertices, const ArenaList<IndexPair>& pairs) {
    int32_t largestSource = -1;
    for (const IndexPair& pair : pairs) largestSource = std::max(largestSource, pair.from);
    slots_.assign(static_cast<size_t>(largestSource + 1), -1);
    for (const IndexPair& pair : pairs) {
      int32_t& slot = slots_[static_cast<size_t>(pair.from)];
      if (slot < 0) {
        slot = static_cast<int32_t>(lists_.size());
        lists_.emplace_back();
      }
    }
    for (unsigned o = 0; o < triangleVertices.length(); o += 3) {
      const int32_t* corner = &triangleVertices[o];
      if (Collapsed(corner)) collapsedFound_ = true;
      for (int32_t k = 0; k < 3; ++k) {
        std::vector<int32_t>* list = Find(corner[k]);
        if (list) list->push_back(static_cast<int32_t>(o / 3));
      }
    }
  }
  bool CollapsedFound() const { return collapsedFound_; }
  // The list of a source; null for any other point.
  std::vector<int32_t>* Find(int32_t point) {
    if (point < 0 || static_cast<size_t>(point) >= slots_.size()) return nullptr;
    const int32_t slot = slots_[static_cast<size_t>(point)];
    return slot < 0 ? nullptr : &lists_[static_cast<size_t>(slot)];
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
  std::vector<int32_t> slots_;  // per point up to the largest source
  std::vector<std::vector<int32_t>> lists_;
  bool collapsedFound_ = false;
};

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
  TrianglesOfPoint trianglesOf(triangleVertices, pairs);
  if (trianglesOf.CollapsedFound()) return ApplyMergePairsByScans(pairs, triangleVertices, capFlags);

  std::vector<int32_t> pending;
  for (const IndexPair& pair : pairs) {
    const int32_t from = pair.from, to = pair.to;
    std::vector<int32_t>& ofFrom = *trianglesOf.Find(from);
    pending = ofFrom;
    ofFrom.clear();  // after this pair no triangle holds `from`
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
