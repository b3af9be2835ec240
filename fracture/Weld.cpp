// Point welding with a uniform grid instead of the all-pairs loop.
//
// The grid's cells are 0.04 wide, twice the weld distance, so two points within
// 0.02 of each other lie in the same or adjacent cells even after the rounding
// of the cell computation (when every coordinate is within 1e7, cells a hair
// wider than 0.02 do that too, and are taken); every such pair is then tested with the very
// distance call of the all-pairs loop, and the pairs are put in its order. The
// neighbour cells are found by cursors that move forward through the sorted
// cells, not by searches. When the occupied cells span less than 2^21 per axis
// (always, short of huge coordinates) a cell is one packed word, which sorts and
// compares faster and in the same order; when the span fits 32 bits the word
// carries the point's index too, and the grid sorts as plain integers. Points
// with a non-finite coordinate never pass that test and are left out; cell
// coordinates are clamped so that huge coordinates only crowd the outer cells.
// The same grid over a subset of the points finds the pairs that points appended
// since the last search add (WeldCarry.h), testing no pair of older points.
#include "fracture/Weld.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "fracture/Tolerances.h"

namespace {

constexpr double kCellSize = 2.0 * fracture_tolerance::kWeldDistance;
// Cells just wider than the weld distance, for points whose coordinates are all
// within kFineCellReach: there the quotient by the cell size is rounded by less
// than the margin, so two points within the distance still fall into the same
// or adjacent cells, and a neighbourhood holds an eighth of the points.
constexpr double kFineCellSize = fracture_tolerance::kWeldDistance * (1.0 + 1e-6);
constexpr double kFineCellReach = 1e7;
constexpr double kCellLimit = 4611686018427387904.0;  // 2^62: neighbours of a clamped cell do not overflow

struct CellKey {
  int64_t x, y, z;
  friend auto operator<=>(const CellKey&, const CellKey&) = default;
};

template <typename Key>
struct GridPoint {
  Key cell;
  int32_t index;
};

int64_t CellCoordinate(double value, double cellSize) {
  const double cell = std::floor(value / cellSize);
  return static_cast<int64_t>(std::clamp(cell, -kCellLimit, kCellLimit));
}

bool IsFinite(const MPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// MPoint::distanceTo(...) <= kWeldDistance, with distanceTo's very operations
// written out so that they are inlined (the test runs for every point near
// another, and meshes as fine as the weld distance have many).
bool Welds(const MPointArray& points, int32_t b, int32_t i) {
  const MPoint& p = points[static_cast<unsigned>(b)];
  const MPoint& q = points[static_cast<unsigned>(i)];
  const double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz) <= fracture_tolerance::kWeldDistance;
}

bool AppendPairs(const std::vector<std::pair<int32_t, int32_t>>& lowHigh, ArenaList<IndexPair>& pairs) {
  // Points crowded on a cut can give tens of thousands of pairs.
  if (!pairs.ReserveForAppends(static_cast<int32_t>(lowHigh.size()))) return false;
  for (const auto& [b, i] : lowHigh) {
    if (pairs.Append({i, b}) < 0) return false;
  }
  return true;
}

}  // namespace

bool FindWeldPairsByAllPairs(const MPointArray& points, ArenaList<IndexPair>& pairs) {
  const int32_t n = static_cast<int32_t>(points.length());
  std::vector<std::pair<int32_t, int32_t>> lowHigh;
  for (int32_t b = 0; b + 1 < n; ++b) {
    for (int32_t i = b + 1; i < n; ++i) {
      if (Welds(points, b, i)) lowHigh.emplace_back(b, i);
    }
  }
  return AppendPairs(lowHigh, pairs);
}

namespace {

// Sorts words whose low halves ascend (the indices) by their high halves, ties
// left in order: the order std::sort gives them. Least significant digit
// first, 11 bits a pass; a pass whose digit is the same in every word is
// skipped.
constexpr size_t kCountingSortFrom = 4096;

void SortByHighWord(std::vector<uint64_t>& words) {
  constexpr int kDigitBits = 11;
  constexpr size_t kDigits = size_t{1} << kDigitBits;
  std::vector<uint64_t> scratch(words.size());
  std::vector<size_t> counts(kDigits);
  for (int shift = 32; shift < 64; shift += kDigitBits) {
    std::fill(counts.begin(), counts.end(), 0);
    for (const uint64_t w : words) ++counts[(w >> shift) & (kDigits - 1)];
    if (std::find(counts.begin(), counts.end(), words.size()) != counts.end()) continue;
    size_t start = 0;
    for (size_t& c : counts) {
      const size_t n = c;
      c = start;
      start += n;
    }
    for (const uint64_t w : words) scratch[counts[(w >> shift) & (kDigits - 1)]++] = w;
    words.swap(scratch);
  }
}

CellKey CellOf(const MPoint& p, double cellSize) {
  return {CellCoordinate(p.x, cellSize), CellCoordinate(p.y, cellSize), CellCoordinate(p.z, cellSize)};
}

// The pairs of the finite points (cells holds the cell of each), found on
// the grid with cells named by keyOf: any key type whose order is that of the
// CellKeys it stands for gives the same sorted grid, runs and pairs.
// Grid entries name points by their position in `finite` (ascending indices, so
// position order is index order); only pairs whose higher index is firstNew or
// above are tested.
template <typename Key, typename KeyOf>
std::vector<std::pair<int32_t, int32_t>> PairsOnGrid(const MPointArray& points, const std::vector<int32_t>& finite,
                                                     int32_t firstNew, const std::vector<CellKey>& cells,
                                                     KeyOf keyOf) {
  std::vector<GridPoint<Key>> grid;
  grid.reserve(finite.size());
  if constexpr (sizeof(Key) == 4) {
    // A narrow key above the index in one word: sorted by the key alone, ties
    // in index order, they come in the same (cell, index) order.
    std::vector<uint64_t> words;
    words.reserve(finite.size());
    for (size_t at = 0; at < finite.size(); ++at) {
      words.push_back(static_cast<uint64_t>(keyOf(cells[at])) << 32 | static_cast<uint32_t>(at));
    }
    // Counting passes pay for their tables only on a few thousand words.
    if (words.size() >= kCountingSortFrom) {
      SortByHighWord(words);
    } else {
      std::sort(words.begin(), words.end());
    }
    for (const uint64_t w : words) grid.push_back({static_cast<Key>(w >> 32), static_cast<int32_t>(w & 0xFFFFFFFFu)});
  } else {
    for (size_t at = 0; at < finite.size(); ++at) grid.push_back({keyOf(cells[at]), static_cast<int32_t>(at)});
    std::sort(grid.begin(), grid.end(), [](const GridPoint<Key>& l, const GridPoint<Key>& r) {
      return l.cell != r.cell ? l.cell < r.cell : l.index < r.index;
    });
  }
  // The occupied cells in sorted order, each a run of the grid.
  struct CellRun {
    Key key;
    CellKey cell;
    size_t start, end;
  };
  std::vector<CellRun> runs;
  for (size_t start = 0; start < grid.size();) {
    size_t end = start;
    while (end < grid.size() && grid[end].cell == grid[start].cell) ++end;
    runs.push_back({grid[start].cell, cells[static_cast<size_t>(grid[start].index)], start, end});
    start = end;
  }

  // A pair in two cells is looked for from the lower of them only, so of the 26
  // neighbours of a cell the 13 later ones in sorted order are searched: the
  // three columns along z at x + 1, the one at (x, y + 1), and the cell above.
  // Each column is contiguous in the sorted grid, and since the cells are visited
  // in sorted order its lowest cell only moves forward: one cursor per column
  // replaces a binary search. Every pair is tested as (lower index, higher).
  struct Column {
    int64_t dx, dy, zLow, zHigh;
  };
  static constexpr Column kLaterColumns[5] = {{1, -1, -1, 1}, {1, 0, -1, 1}, {1, 1, -1, 1}, {0, 1, -1, 1}, {0, 0, 1, 1}};
  std::vector<std::pair<int32_t, int32_t>> lowHigh;
  const auto test = [&points, &finite, firstNew, &lowHigh](int32_t a, int32_t b) {
    const int32_t low = finite[static_cast<size_t>(std::min(a, b))], high = finite[static_cast<size_t>(std::max(a, b))];
    if (high >= firstNew && Welds(points, low, high)) lowHigh.emplace_back(low, high);
  };
  size_t cursors[5] = {0, 0, 0, 0, 0};
  for (const CellRun& run : runs) {
    // Within a cell the points are in index order.
    for (size_t s = run.start; s < run.end; ++s) {
      for (size_t g = s + 1; g < run.end; ++g) test(grid[s].index, grid[g].index);
    }
    const CellKey& cell = run.cell;
    for (int c = 0; c < 5; ++c) {
      const Column& column = kLaterColumns[c];
      size_t& cursor = cursors[c];
      const Key low = keyOf({cell.x + column.dx, cell.y + column.dy, cell.z + column.zLow});
      const Key high = keyOf({cell.x + column.dx, cell.y + column.dy, cell.z + column.zHigh});
      while (cursor < runs.size() && runs[cursor].key < low) ++cursor;
      size_t last = cursor;
      while (last < runs.size() && !(high < runs[last].key)) ++last;
      if (last == cursor) continue;
      const size_t first = runs[cursor].start, past = runs[last - 1].end;
      for (size_t s = run.start; s < run.end; ++s) {
        for (size_t g = first; g < past; ++g) test(grid[s].index, grid[g].index);
      }
    }
  }
  return lowHigh;
}

// Cells packed into one word, 21 bits per axis with x highest, offset by one
// below the lowest occupied cell so that the neighbours of every occupied cell
// pack too: word order is then the order of the cells.
constexpr int64_t kPackedAxisSpan = int64_t{1} << 21;

}  // namespace

namespace {

// The pairs among the listed points (ascending) whose higher index is firstNew
// or above, sorted by lower index, then higher.
std::vector<std::pair<int32_t, int32_t>> PairsAmong(const MPointArray& points, const std::vector<int32_t>& listed,
                                                    int32_t firstNew) {
  std::vector<int32_t> finite;
  finite.reserve(listed.size());
  double reach = 0.0;
  for (const int32_t i : listed) {
    const MPoint& p = points[static_cast<unsigned>(i)];
    if (!IsFinite(p)) continue;
    finite.push_back(i);
    reach = std::max({reach, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
  }
  const double cellSize = reach <= kFineCellReach ? kFineCellSize : kCellSize;
  std::vector<CellKey> cells(finite.size());  // per entry of finite
  CellKey lo{INT64_MAX, INT64_MAX, INT64_MAX}, hi{INT64_MIN, INT64_MIN, INT64_MIN};
  for (size_t at = 0; at < finite.size(); ++at) {
    const CellKey c = CellOf(points[static_cast<unsigned>(finite[at])], cellSize);
    cells[at] = c;
    lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
    hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
  }
  // Clamped coordinates can lie 2^63 apart: the span is taken in unsigned words.
  const auto fits = [](int64_t low, int64_t high) {
    return static_cast<uint64_t>(high) - static_cast<uint64_t>(low) + 2 < static_cast<uint64_t>(kPackedAxisSpan);
  };
  const bool packs = !finite.empty() && fits(lo.x, hi.x) && fits(lo.y, hi.y) && fits(lo.z, hi.z);
  // Bits per axis for the span of the occupied cells and one more on each side.
  const auto bitsFor = [](int64_t low, int64_t high) {
    int bits = 1;
    while (bits < 63 && static_cast<uint64_t>(high) - static_cast<uint64_t>(low) + 2 >= (uint64_t{1} << bits)) ++bits;
    return bits;
  };
  const int bitsY = packs ? bitsFor(lo.y, hi.y) : 0, bitsZ = packs ? bitsFor(lo.z, hi.z) : 0;
  const bool packsNarrow = packs && bitsFor(lo.x, hi.x) + bitsY + bitsZ <= 32;
  std::vector<std::pair<int32_t, int32_t>> lowHigh;
  if (packsNarrow) {
    lowHigh = PairsOnGrid<uint32_t>(points, finite, firstNew, cells, [&lo, bitsY, bitsZ](const CellKey& c) {
      return static_cast<uint32_t>(static_cast<uint64_t>(c.x - lo.x + 1) << (bitsY + bitsZ) |
                                   static_cast<uint64_t>(c.y - lo.y + 1) << bitsZ |
                                   static_cast<uint64_t>(c.z - lo.z + 1));
    });
  } else if (packs) {
    lowHigh = PairsOnGrid<uint64_t>(points, finite, firstNew, cells, [&lo](const CellKey& c) {
      return static_cast<uint64_t>(c.x - lo.x + 1) << 42 | static_cast<uint64_t>(c.y - lo.y + 1) << 21 |
             static_cast<uint64_t>(c.z - lo.z + 1);
    });
  } else {
    lowHigh = PairsOnGrid<CellKey>(points, finite, firstNew, cells, [](const CellKey& c) { return c; });
  }
  std::sort(lowHigh.begin(), lowHigh.end());
  return lowHigh;
}

}  // namespace

bool FindWeldPairs(const MPointArray& points, ArenaList<IndexPair>& pairs) {
  std::vector<int32_t> all(points.length());
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int32_t>(i);
  return AppendPairs(PairsAmong(points, all, 0), pairs);
}

std::vector<IndexPair> FindWeldPairsOfNewPoints(const MPointArray& points, const std::vector<int32_t>& candidates,
                                                int32_t firstNew) {
  std::vector<IndexPair> pairs;
  for (const auto& [b, i] : PairsAmong(points, candidates, firstNew)) pairs.push_back({i, b});
  return pairs;
}



void RemoveOppositeTwins(const ArenaList<IndexPair>& merges, MIntArray& triangleVertices,
                         ArenaList<uint8_t>& capFlags) {
  std::vector<int32_t> targets;
  for (const IndexPair& m : merges) targets.push_back(m.to);
  RemoveOppositeTwinsAt(std::move(targets), triangleVertices, capFlags);
}

namespace {

using TriangleKey = std::array<int32_t, 3>;

// The corners of triangle t rotated to start at the (first) smallest index, so
// that a triangle and its reverse have keys (a, b, c) and (a, c, b).
TriangleKey RotatedKey(const MIntArray& triangleVertices, int32_t t) {
  TriangleKey key = {triangleVertices[3 * t], triangleVertices[3 * t + 1], triangleVertices[3 * t + 2]};
  std::rotate(key.begin(), std::min_element(key.begin(), key.end()), key.end());
  return key;
}

TriangleKey ReversedKey(const TriangleKey& key) { return {key[0], key[2], key[1]}; }

// Marks, per point up to the largest of `corners`, whether it is one of them.
std::vector<char> CornerMarks(const std::vector<int32_t>& corners) {
  int32_t largest = -1;
  for (const int32_t c : corners) largest = std::max(largest, c);
  std::vector<char> marks(static_cast<size_t>(largest + 1), 0);
  for (const int32_t c : corners) {
    if (c >= 0) marks[static_cast<size_t>(c)] = 1;
  }
  return marks;
}

// Drops the marked triangles, keeping the order and markers of the rest. The
// triangles before the first marked one stay where they are.
void CompactTriangles(const std::vector<char>& removed, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags) {
  const int32_t count = static_cast<int32_t>(removed.size());
  const int32_t firstRemoved =
      static_cast<int32_t>(std::find(removed.begin(), removed.end(), char{1}) - removed.begin());
  int32_t kept = firstRemoved;
  for (int32_t t = firstRemoved; t < count; ++t) {
    if (removed[static_cast<size_t>(t)]) continue;
    for (int32_t k = 0; k < 3; ++k) triangleVertices[3 * kept + k] = triangleVertices[3 * t + k];
    capFlags[kept++] = capFlags[t];
  }
  triangleVertices.setLength(static_cast<unsigned>(3 * kept));
  capFlags.num = kept;
}

}  // namespace

int32_t RemoveOppositeTwinsAtByMap(std::vector<int32_t> corners, MIntArray& triangleVertices,
                                   ArenaList<uint8_t>& capFlags) {
  if (corners.empty()) return 0;
  std::sort(corners.begin(), corners.end());
  const auto isCorner = [&corners](int32_t v) { return std::binary_search(corners.begin(), corners.end(), v); };
  const int32_t count = static_cast<int32_t>(triangleVertices.length() / 3);
  std::map<TriangleKey, std::vector<int32_t>> unmatched;
  std::vector<char> removed(static_cast<size_t>(count), 0);
  int32_t removedCount = 0;
  for (int32_t t = 0; t < count; ++t) {
    const TriangleKey key = RotatedKey(triangleVertices, t);
    if (!isCorner(key[0]) && !isCorner(key[1]) && !isCorner(key[2])) continue;
    const auto twin = unmatched.find(ReversedKey(key));
    if (twin != unmatched.end() && !twin->second.empty()) {
      removed[static_cast<size_t>(twin->second.back())] = 1;
      removed[static_cast<size_t>(t)] = 1;
      twin->second.pop_back();
      removedCount += 2;
    } else {
      unmatched[key].push_back(t);
    }
  }
  if (removedCount > 0) CompactTriangles(removed, triangleVertices, capFlags);
  return removedCount;
}

// The map walk groups a key with its reverse only, and within such a group
// matches in triangle order against the latest unmatched triangle of the other
// orientation (of the same one when the key is its own reverse). Sorting the
// candidates by group, then by triangle, replays every group in that order.
int32_t RemoveOppositeTwinsAt(std::vector<int32_t> corners, MIntArray& triangleVertices,
                              ArenaList<uint8_t>& capFlags) {
  if (corners.empty()) return 0;
  const std::vector<char> marks = CornerMarks(corners);
  const auto isCorner = [&marks](int32_t v) {
    return v >= 0 && static_cast<size_t>(v) < marks.size() && marks[static_cast<size_t>(v)] != 0;
  };
  const int32_t count = static_cast<int32_t>(triangleVertices.length() / 3);
  std::vector<int32_t> holding;
  for (int32_t t = 0; t < count; ++t) {
    const int32_t* corner = &triangleVertices[static_cast<unsigned>(3 * t)];
    if (isCorner(corner[0]) || isCorner(corner[1]) || isCorner(corner[2])) holding.push_back(t);
  }
  return RemoveOppositeTwinsAmong(holding, triangleVertices, capFlags);
}

int32_t RemoveOppositeTwinsAmong(const std::vector<int32_t>& holding, MIntArray& triangleVertices,
                                 ArenaList<uint8_t>& capFlags) {
  if (holding.empty()) return 0;
  const int32_t count = static_cast<int32_t>(triangleVertices.length() / 3);
  struct Candidate {
    TriangleKey group;  // the smaller of the key and its reverse
    int32_t triangle;
    bool reversed;      // the key is the larger one
  };
  std::vector<Candidate> candidates;
  candidates.reserve(holding.size());
  for (const int32_t t : holding) {
    const TriangleKey key = RotatedKey(triangleVertices, t);
    const TriangleKey reverse = ReversedKey(key);
    candidates.push_back(reverse < key ? Candidate{reverse, t, true} : Candidate{key, t, false});
  }
  // A group of one triangle removes nothing, and groups are matched each on its
  // own: only the candidates whose group hashes to a bucket shared with another
  // candidate need sorting (a shared bucket may still hold lone groups).
  if (candidates.size() > 64) {
    size_t buckets = 64;
    while (buckets < 2 * candidates.size()) buckets *= 2;
    const auto bucketOf = [buckets](const TriangleKey& g) {
      uint64_t h = static_cast<uint32_t>(g[0]) * 0x9E3779B97F4A7C15ull;
      h ^= (static_cast<uint32_t>(g[1]) + (h >> 29)) * 0xC2B2AE3D27D4EB4Full;
      h ^= (static_cast<uint32_t>(g[2]) + (h >> 31)) * 0x165667B19E3779F9ull;
      return static_cast<size_t>((h ^ (h >> 32)) & (buckets - 1));
    };
    std::vector<uint8_t> filled(buckets, 0);
    for (const Candidate& c : candidates) {
      uint8_t& n = filled[bucketOf(c.group)];
      if (n < 2) ++n;
    }
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [&](const Candidate& c) { return filled[bucketOf(c.group)] < 2; }),
                     candidates.end());
  }
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& l, const Candidate& r) {
    return l.group != r.group ? l.group < r.group : l.triangle < r.triangle;
  });
  std::vector<char> removed(static_cast<size_t>(count), 0);
  int32_t removedCount = 0;
  std::vector<int32_t> unmatched[2];
  for (size_t first = 0; first < candidates.size();) {
    const TriangleKey& group = candidates[first].group;
    const bool ownReverse = group[1] == group[2];
    unmatched[0].clear();
    unmatched[1].clear();
    size_t c = first;
    for (; c < candidates.size() && candidates[c].group == group; ++c) {
      const int side = candidates[c].reversed ? 1 : 0;
      std::vector<int32_t>& twins = unmatched[ownReverse ? side : 1 - side];
      if (!twins.empty()) {
        removed[static_cast<size_t>(twins.back())] = 1;
        removed[static_cast<size_t>(candidates[c].triangle)] = 1;
        twins.pop_back();
        removedCount += 2;
      } else {
        unmatched[side].push_back(candidates[c].triangle);
      }
    }
    first = c;
  }
  if (removedCount > 0) CompactTriangles(removed, triangleVertices, capFlags);
  return removedCount;
}

bool WeldPoints(const MPointArray& points, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags,
                bool literal) {
  if (points.length() < 2) return true;
  ArenaList<IndexPair> pairs(kWeldPairGranularity);
  if (!FindWeldPairs(points, pairs)) return false;
  WeldByPairs(pairs, triangleVertices, capFlags, literal);
  return true;
}

void WeldByPairs(ArenaList<IndexPair>& pairs, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags, bool literal) {
  if (literal) {
    ResolveMergeChainsByPasses(pairs);
  } else {
    ResolveMergeChains(pairs);
  }
  ApplyMergePairsAndRemoveFins(pairs, triangleVertices, capFlags, literal);
}
