// Split-plane finders: the surface-area sweep (as written, and on sorted edge
// arrays, which returns the same plane and cost) and the median split.
#include "sampler/KdSplit.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <memory>
#include <utility>

#include "sampler/BoundsOps.h"
#include "sampler/Lanes.h"
#include "sampler/Tolerances.h"

namespace Tessivar {
namespace {

// Ascending order by the sign of the float difference; for finite values this is
// the order of <, so any sort gives the same sequence of values.
struct EdgeBefore {
  bool operator()(float x, float y) const { return x - y < 0.0f; }
};

bool CountsLeft(float s, float tmin, float extent) { return s > tmin || (s == tmin && extent < kSahFlatTriangle); }

// Whether the triangle no longer reaches above the plane s.
bool LiesBelow(float s, float tmax, float extent) { return s > tmax || (s == tmax && extent > kSahFlatTriangle); }

// The cost formula for one cell and axis. The cell's area, its extents and
// whether it is flat on the other two axes are computed once; per plane only the
// extent along the axis changes. Each side's area is SurfaceArea of that side's box,
// term for term.
class CostModel {
 public:
  CostModel(const Bounds3f& box, int axis)
      : axis_(axis), lower_(box.min[axis]), upper_(box.max[axis]), size_(Size(box)), area_(SurfaceArea(box)) {
    otherAxesFlat_ = false;
    for (int a = 0; a < 3; ++a) otherAxesFlat_ |= a != axis && size_[a] < kSahFlatCell;
  }

  // The same formula on four planes at once, term for term.
  Lanes operator()(LaneMask nLeft, LaneMask nRight, Lanes s) const {
    const Lanes leftExtent = s - Broadcast(lower_), rightExtent = Broadcast(upper_) - s;
    const Lanes pLeft = SideArea(leftExtent) / Broadcast(area_);
    const Lanes pRight = SideArea(rightExtent) / Broadcast(area_);
    const LaneMask otherFlat = otherAxesFlat_ ? LaneMask{-1, -1, -1, -1} : LaneMask{0, 0, 0, 0};
    const LaneMask flatLeft = otherFlat | (leftExtent < Broadcast(kSahFlatCell));
    const LaneMask flatRight = otherFlat | (rightExtent < Broadcast(kSahFlatCell));
    const LaneMask zero{0, 0, 0, 0};
    const LaneMask empty = ((nLeft == zero) & ~flatLeft) | ((nRight == zero) & ~flatRight);
    // empty lanes are all ones, so 1 + empty is the (1 - empty) of the formula.
    const Lanes weight = Broadcast(kSahIntersectionCost) * __builtin_convertvector(LaneMask{1, 1, 1, 1} + empty, Lanes);
    return Broadcast(kSahTraversalCost) + weight * (__builtin_convertvector(nLeft, Lanes) * pLeft +
                                                    __builtin_convertvector(nRight, Lanes) * pRight);
  }

  float operator()(int nLeft, int nRight, float s) const {
    const float leftExtent = s - lower_, rightExtent = upper_ - s;
    const float pLeft = SideArea(leftExtent) / area_;
    const float pRight = SideArea(rightExtent) / area_;
    const bool flatLeft = otherAxesFlat_ || leftExtent < kSahFlatCell;
    const bool flatRight = otherAxesFlat_ || rightExtent < kSahFlatCell;
    const bool empty = (nLeft == 0 && !flatLeft) || (nRight == 0 && !flatRight);
    const float weight = kSahIntersectionCost * static_cast<float>(empty ? 0 : 1);
    return kSahTraversalCost +
           weight * (static_cast<float>(nLeft) * pLeft + static_cast<float>(nRight) * pRight);
  }

 private:
  float SideArea(float extent) const {
    Vec3f side = size_;
    side[axis_] = extent;
    return (side.x * side.y + side.x * side.z + side.y * side.z) * 2.0f;
  }
  // The scalar SideArea's terms in its order, with the axis's size replaced: the
  // array form would keep the three sizes in memory.
  Lanes SideArea(Lanes extent) const {
    const Lanes x = Broadcast(size_.x), y = Broadcast(size_.y), z = Broadcast(size_.z);
    Lanes sum;
    switch (axis_) {
      case 0: sum = extent * y + extent * z + y * z; break;
      case 1: sum = x * extent + x * z + extent * z; break;
      default: sum = x * y + x * extent + y * extent; break;
    }
    return sum * Broadcast(2.0f);
  }

  int axis_;
  float lower_, upper_;
  Vec3f size_;
  float area_;
  bool otherAxesFlat_;
};

// First candidate index: the first edge strictly inside the cell's lower face.
size_t FirstCandidate(const float* edges, size_t count, float lower) {
  size_t i = 0;
  while (i < count && edges[i] <= lower) ++i;
  return i;
}

// The candidate after the one at i: the next edge at least 1e-5 past it.
size_t NextCandidate(const float* edges, size_t count, size_t i) {
  const float s = edges[i];
  ++i;
  while (i < count && std::fabs(edges[i] - s) < kSahCandidateMerge) ++i;
  return i;
}

// The float's bits turned into an unsigned key of the same order (negative values
// reversed below the positive ones). -0 gets a key just below +0; the sweep treats
// them as one value, as any order of equal values gives it the same counts.
uint32_t SortKey(float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

float FromSortKey(uint32_t key) { return std::bit_cast<float>((key & 0x80000000u) ? key & 0x7FFFFFFFu : ~key); }

// The key of rank `rank` (0 = smallest) among keys[0, count): a most-significant-
// digit radix select on the keys less their smallest, in digits of up to 11 bits
// from the highest bit their range needs (so that the first digit spreads the
// keys out), each keeping only the keys of the digit the rank falls in (into
// `scratch`, room for count keys). O(n), and mostly two passes over the keys.
uint32_t KeyAtRank(const uint32_t* keys, size_t count, size_t rank, uint32_t* scratch) {
  uint32_t lowest = UINT32_MAX, highest = 0;
  for (size_t i = 0; i < count; ++i) {
    lowest = std::min(lowest, keys[i]);
    highest = std::max(highest, keys[i]);
  }
  constexpr int kMaxDigitBits = 11;
  uint32_t histogram[1u << kMaxDigitBits];
  uint32_t prefix = 0;
  for (int bits = 32 - std::countl_zero(highest - lowest); bits > 0;) {
    const int digitBits = std::min(bits, kMaxDigitBits);
    const int shift = bits - digitBits;
    const uint32_t mask = (1u << digitBits) - 1;
    std::fill(histogram, histogram + mask + 1, 0u);
    for (size_t i = 0; i < count; ++i) ++histogram[((keys[i] - lowest) >> shift) & mask];
    uint32_t digit = 0;
    while (rank >= histogram[digit]) rank -= histogram[digit++];
    prefix |= digit << shift;
    bits = shift;
    if (bits == 0) break;
    // Compaction without a branch per key; in place once keys is the scratch.
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t key = keys[i];
      scratch[kept] = key;
      kept += (((key - lowest) >> shift) & mask) == digit;
    }
    keys = scratch;
    count = kept;
  }
  return lowest + prefix;
}

// The median of the values of the keys: the middle one for an odd count, the
// mean of the two middle ones for an even count. Zeros of either sign are one
// value to any comparison; which sign a zero median gets follows the keys.
float MedianOfKeys(const uint32_t* keys, size_t n) {
  std::unique_ptr<uint32_t[]> scratch(new uint32_t[n]);
  const uint32_t hiKey = KeyAtRank(keys, n, n / 2, scratch.get());
  const float hi = FromSortKey(hiKey);
  if (n % 2 == 1) return hi;
  // Rank n / 2 - 1 holds the largest key below hiKey when exactly n / 2 keys lie
  // below it, and hiKey itself otherwise.
  size_t below = 0;
  uint32_t largestBelow = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t key = keys[i];
    const bool isBelow = key < hiKey;
    below += isBelow;
    largestBelow = isBelow && key > largestBelow ? key : largestBelow;
  }
  const float lo = FromSortKey(below == n / 2 ? largestBelow : hiKey);
  return lo + (hi - lo) * 0.5f;
}

// Side counts of the plane s over the triangles' box ends along the axis.
void CountSides(const float* tmin, const float* tmax, size_t count, float s, int& nLeft, int& nRight) {
  nLeft = 0;
  nRight = 0;
  for (size_t i = 0; i < count; ++i) {
    const float extent = tmax[i] - tmin[i];
    nLeft += CountsLeft(s, tmin[i], extent);
    nRight += !LiesBelow(s, tmax[i], extent);
  }
}

// Least-significant-digit radix sort of edges[0, count) by SortKey through
// `scratch` of the same size: the same ascending order of values as sorting with
// EdgeBefore, stable, in O(n). The keys are sorted less their smallest, in as
// few passes of at most 12 bits as their range needs: the ends of a cell away
// from the coordinate planes span about 2^23 keys, two passes instead of three.
void RadixSortEdges(SweepEdge* edges, SweepEdge* scratch, size_t count) {
  if (count == 0) return;
  uint32_t lowest = UINT32_MAX, highest = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t key = SortKey(edges[i].value);
    lowest = std::min(lowest, key);
    highest = std::max(highest, key);
  }
  const int bits = 32 - std::countl_zero(highest - lowest);
  constexpr int kMaxDigitBits = 12;
  const int digits = (bits + kMaxDigitBits - 1) / kMaxDigitBits;
  if (digits == 0) return;  // all keys equal
  const int digitBits = (bits + digits - 1) / digits;
  const uint32_t buckets = 1u << digitBits;
  std::vector<uint32_t> starts(static_cast<size_t>(digits) * buckets, 0);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t key = SortKey(edges[i].value) - lowest;
    for (int d = 0; d < digits; ++d) ++starts[d * buckets + ((key >> (d * digitBits)) & (buckets - 1))];
  }
  SweepEdge* from = edges;
  SweepEdge* to = scratch;
  for (int d = 0; d < digits; ++d) {
    uint32_t* digitStarts = starts.data() + d * buckets;
    uint32_t total = 0;
    for (uint32_t b = 0; b < buckets; ++b) total += std::exchange(digitStarts[b], total);
    const int shift = d * digitBits;
    for (size_t i = 0; i < count; ++i) {
      to[digitStarts[((SortKey(from[i].value) - lowest) >> shift) & (buckets - 1)]++] = from[i];
    }
    std::swap(from, to);
  }
  if (from != edges) std::copy(from, from + count, edges);
}

}  // namespace

float SplitCost(int nLeft, int nRight, float s, int axis, const Bounds3f& box) {
  return CostModel(box, axis)(nLeft, nRight, s);
}

float CostAtPlane(const List<int>& triangles, const BuildTriangle* records, int axis, const Bounds3f& box, float s) {
  if (!(s > box.min[axis] && s < box.max[axis])) return FLT_MAX;
  std::vector<float> tmin, tmax;
  tmin.reserve(static_cast<size_t>(triangles.num));
  tmax.reserve(static_cast<size_t>(triangles.num));
  for (int t : triangles) {
    tmin.push_back(records[t].bounds.min[axis]);
    tmax.push_back(records[t].bounds.max[axis]);
  }
  int nLeft, nRight;
  CountSides(tmin.data(), tmax.data(), tmin.size(), s, nLeft, nRight);
  return SplitCost(nLeft, nRight, s, axis, box);
}

SplitChoice SahSplit(const List<int>& triangles, const BuildTriangle* records, int axis, const Bounds3f& box) {
  const int n = triangles.num;
  std::vector<float> edges;
  edges.reserve(2 * static_cast<size_t>(n));
  for (int t : triangles) {
    edges.push_back(records[t].bounds.min[axis]);
    edges.push_back(records[t].bounds.max[axis]);
  }
  std::sort(edges.begin(), edges.end(), EdgeBefore());

  const CostModel cost(box, axis);
  float bestCost = FLT_MAX;
  float bestSplit = FLT_MAX;
  List<int> remaining;
  remaining = triangles;
  size_t i = FirstCandidate(edges.data(), edges.size(), box.min[axis]);
  while (i < edges.size() && edges[i] < box.max[axis]) {
    const float s = edges[i];
    int nLeft = n - remaining.num;
    for (int j = 0; j < remaining.num;) {
      const Bounds3f& b = records[remaining[j]].bounds;
      const float extent = b.max[axis] - b.min[axis];
      if (CountsLeft(s, b.min[axis], extent)) ++nLeft;
      if (LiesBelow(s, b.max[axis], extent)) {
        remaining.RemoveFast(j);  // the last entry moved into slot j: examine it next
      } else {
        ++j;
      }
    }
    const float c = cost(nLeft, remaining.num, s);
    if (c < bestCost) {
      bestCost = c;
      bestSplit = s;
    }
    i = NextCandidate(edges.data(), edges.size(), i);
  }
  return {bestSplit, bestCost};
}

void MakeSweepEdges(const int* triangles, int n, const BuildTriangle* records, int axis, SweepEdge* edges) {
  size_t count = 0;
  for (int k = 0; k < n; ++k) {
    const int t = triangles[k];
    const float tmin = records[t].bounds.min[axis], tmax = records[t].bounds.max[axis];
    const float extent = tmax - tmin;
    const uint32_t id = static_cast<uint32_t>(t);
    edges[count++] = {tmin, extent < kSahFlatTriangle ? id | kEdgeCounted : id};
    edges[count++] = {tmax, (!(extent > kSahFlatTriangle) ? id | kEdgeCounted : id) | kEdgeIsMax};
  }
  std::unique_ptr<SweepEdge[]> scratch(new SweepEdge[count]);
  RadixSortEdges(edges, scratch.get(), count);
}

void MakeSweepEdges(const List<int>& triangles, const BuildTriangle* records, int axis, std::vector<SweepEdge>& edges) {
  edges.resize(2 * static_cast<size_t>(triangles.num));
  MakeSweepEdges(triangles.items, triangles.num, records, axis, edges.data());
}

// A triangle is counted on the left by the candidate s exactly when CountsLeft
// holds, and it is out of the literal sweep's straddling list exactly when
// LiesBelow holds (the candidates only increase, so an earlier removal implies
// the current condition). Every edge before a candidate is below it (the skipped
// ones are within 1e-5 of an earlier candidate, the candidate is not), so
// nLeft = #(min ends before) + #(counted min ends == s) and
// nRight = n - #(max ends before) - #(uncounted max ends == s). The candidates are
// the sorted edge list of the literal sweep, stepped through the same way.
//
// Ends of equal value form a run; which runs are candidates depends only on their
// values. The sweep describes 64 edges at a time by three bit masks, built four
// edges to a vector step: the edges that end a run (the next value differs), the
// max ends and the counted ends. It then visits the run ends only: with
// Mx, C, CX the max, counted and counted max ends up to a run's end b (a prefix
// popcount of each mask), the counted min ends are C - CX, the uncounted max ends
// Mx - CX and the uncounted min ends (b + 1) - Mx - (C - CX); a run's counts are
// nLeft = CM(b) + UM(a - 1) and nRight = n - UX(b) - CX(a - 1), a - 1 being the
// previous run's end. The run's value is its first edge's: all ends of a run
// compare equal, and a run of zeros takes the sign of its first. Candidates left
// by the cell's range and the 1e-5 merge are costed four at a time. The prefix
// counts want the processor's popcount instruction, which the x86-64 baseline
// lacks (the library routine costs more than the whole rest of the sweep); the
// function is built twice and the loader picks the version the processor runs
// (not under ThreadSanitizer, whose runtime is not ready when the loader asks).
#if defined(__x86_64__) && defined(__gnu_linux__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("popcnt", "default")))
#endif
SplitChoice SweepSortedEdges(const SweepEdge* edges, int n, int axis, const Bounds3f& box) {
  const CostModel cost(box, axis);
  const float lower = box.min[axis], upper = box.max[axis];
  const size_t count = 2 * static_cast<size_t>(n);
  static_assert(kEdgeCounted == 1u << 31 && kEdgeIsMax == 1u << 30);
  static_assert(sizeof(SweepEdge) == 2 * sizeof(float));
  constexpr size_t kBatch = 256;  // candidates costed together, at most
  alignas(16) float planes[kBatch + 64 + 3];
  alignas(16) int32_t lefts[kBatch + 64 + 3], rights[kBatch + 64 + 3];
  size_t candidates = 0;

  // Candidate state: the last candidate's value, whether there is one, and
  // whether the sweep has reached the cell's upper face.
  float last = 0.0f;
  bool started = false, finished = false;
  // Per lane, the cheapest candidate so far and its sequence number; lanes
  // replace theirs only when strictly cheaper, so across lanes the lowest
  // sequence number among equal costs is the first one.
  Lanes bestCosts = Broadcast(FLT_MAX);
  LaneMask bestOrders{0, 0, 0, 0};
  Lanes bestPlanes = Broadcast(FLT_MAX);
  int32_t sequence = 0;
  const auto costCandidates = [&] {
    for (size_t k = candidates; k % 4 != 0; ++k) {
      planes[k] = planes[0];
      lefts[k] = lefts[0];
      rights[k] = rights[0];
    }
    for (size_t k = 0; k < candidates; k += 4) {
      LaneMask nLeft, nRight;
      __builtin_memcpy(&nLeft, lefts + k, sizeof nLeft);
      __builtin_memcpy(&nRight, rights + k, sizeof nRight);
      const Lanes s = Load(planes + k);
      const Lanes c = cost(nLeft, nRight, s);
      const LaneMask lane{0, 1, 2, 3};
      const LaneMask better = (c < bestCosts) & (lane < static_cast<int32_t>(candidates - k));
      bestCosts = better ? c : bestCosts;
      bestOrders = better ? lane + (sequence + static_cast<int32_t>(k)) : bestOrders;
      bestPlanes = better ? s : bestPlanes;
    }
    sequence += static_cast<int32_t>(candidates);
    candidates = 0;
  };

  // Counts over the words before the current one, and at the last run's end.
  int32_t maxBefore = 0, countedBefore = 0, countedMaxBefore = 0;
  int32_t uncountedMinAtRun = 0, countedMaxAtRun = 0;
  size_t runStart = 0;
  for (size_t word = 0; word < count && !finished; word += 64) {
    const size_t wordEnd = std::min(count, word + 64);
    uint64_t runEnds = 0, maxEnds = 0, countedEnds = 0;
    size_t i = word;
    // Four edges per step while the four and the next edge are inside the word
    // and the array.
    for (; i + 4 <= wordEnd && i + 4 < count; i += 4) {
      const float* at = &edges[i].value;
      const Lanes lo = Load(at), hi = Load(at + 4), nextLo = Load(at + 2), nextHi = Load(at + 6);
      const Lanes values = __builtin_shufflevector(lo, hi, 0, 2, 4, 6);
      const Lanes next = __builtin_shufflevector(nextLo, nextHi, 0, 2, 4, 6);
      const LaneMask tags = __builtin_shufflevector(std::bit_cast<LaneMask>(lo), std::bit_cast<LaneMask>(hi), 1, 3, 5, 7);
      const int shift = static_cast<int>(i - word);
      runEnds |= static_cast<uint64_t>(SignBits(values != next)) << shift;
      maxEnds |= static_cast<uint64_t>(SignBits(tags << 1)) << shift;
      countedEnds |= static_cast<uint64_t>(SignBits(tags)) << shift;
    }
    for (; i < wordEnd; ++i) {
      const int shift = static_cast<int>(i - word);
      const bool ends = i + 1 == count || edges[i + 1].value != edges[i].value;
      runEnds |= static_cast<uint64_t>(ends) << shift;
      maxEnds |= static_cast<uint64_t>((edges[i].tagged & kEdgeIsMax) != 0) << shift;
      countedEnds |= static_cast<uint64_t>((edges[i].tagged & kEdgeCounted) != 0) << shift;
    }
    const uint64_t countedMaxEnds = countedEnds & maxEnds;

    for (uint64_t pending = runEnds; pending != 0; pending &= pending - 1) {
      const int bit = std::countr_zero(pending);
      const uint64_t upTo = ~uint64_t{0} >> (63 - bit);
      const int32_t maxUpTo = maxBefore + std::popcount(maxEnds & upTo);
      const int32_t countedMaxUpTo = countedMaxBefore + std::popcount(countedMaxEnds & upTo);
      const int32_t countedMinUpTo = countedBefore + std::popcount(countedEnds & upTo) - countedMaxUpTo;
      const int32_t endsUpTo = static_cast<int32_t>(word) + bit + 1;
      const int32_t nLeft = countedMinUpTo + uncountedMinAtRun;
      const int32_t nRight = n - (maxUpTo - countedMaxUpTo) - countedMaxAtRun;
      uncountedMinAtRun = endsUpTo - maxUpTo - countedMinUpTo;
      countedMaxAtRun = countedMaxUpTo;
      const float s = edges[runStart].value;
      runStart = static_cast<size_t>(endsUpTo);

      if (s <= lower) continue;
      if (!(s < upper)) {
        finished = true;
        break;
      }
      if (started && std::fabs(s - last) < kSahCandidateMerge) continue;
      started = true;
      last = s;
      planes[candidates] = s;
      lefts[candidates] = nLeft;
      rights[candidates] = nRight;
      ++candidates;
    }
    maxBefore += std::popcount(maxEnds);
    countedBefore += std::popcount(countedEnds);
    countedMaxBefore += std::popcount(countedMaxEnds);
    if (candidates >= kBatch) costCandidates();
  }
  costCandidates();

  float bestCost = FLT_MAX, bestSplit = FLT_MAX;
  int32_t bestOrder = INT32_MAX;
  for (int lane = 0; lane < 4; ++lane) {
    if (bestCosts[lane] < bestCost || (bestCosts[lane] == bestCost && bestOrders[lane] < bestOrder)) {
      bestCost = bestCosts[lane];
      bestSplit = bestPlanes[lane];
      bestOrder = bestOrders[lane];
    }
  }
  return {bestSplit, bestCost};
}

SplitChoice SahSplitSorted(const List<int>& triangles, const BuildTriangle* records, int axis, const Bounds3f& box) {
  std::vector<SweepEdge> edges;
  MakeSweepEdges(triangles, records, axis, edges);
  return SweepSortedEdges(edges.data(), triangles.num, axis, box);
}

float MedianSplit(const List<int>& triangles, const BuildTriangle* records, int axis) {
  std::vector<uint32_t> keys;
  keys.reserve(static_cast<size_t>(triangles.num));
  for (int t : triangles) keys.push_back(SortKey(records[t].centroid[axis]));
  return MedianOfKeys(keys.data(), keys.size());
}

void MedianSplitChoices(const int* triangles, int count, const BuildTriangle* records, const Bounds3f& box,
                        SplitChoice choices[3]) {
  const size_t n = static_cast<size_t>(count);
  // Per axis the centroid keys and the box ends, filled before they are read.
  std::unique_ptr<uint32_t[]> keyStorage(new uint32_t[3 * n]);
  std::unique_ptr<float[]> endStorage(new float[6 * n]);
  uint32_t* keys[3];
  float *tmin[3], *tmax[3];
  for (int a = 0; a < 3; ++a) {
    keys[a] = keyStorage.get() + static_cast<size_t>(a) * n;
    tmin[a] = endStorage.get() + static_cast<size_t>(2 * a) * n;
    tmax[a] = endStorage.get() + static_cast<size_t>(2 * a + 1) * n;
  }
  for (size_t i = 0; i < n; ++i) {
    const BuildTriangle& record = records[triangles[i]];
    for (int a = 0; a < 3; ++a) {
      keys[a][i] = SortKey(record.centroid[a]);
      tmin[a][i] = record.bounds.min[a];
      tmax[a][i] = record.bounds.max[a];
    }
  }
  for (int a = 0; a < 3; ++a) {
    const float split = MedianOfKeys(keys[a], n);
    choices[a] = {split, FLT_MAX};
    if (!(split > box.min[a] && split < box.max[a])) continue;
    int nLeft, nRight;
    CountSides(tmin[a], tmax[a], n, split, nLeft, nRight);
    choices[a].cost = SplitCost(nLeft, nRight, split, a, box);
  }
}

}  // namespace Tessivar
