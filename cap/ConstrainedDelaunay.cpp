#include "cap/ConstrainedDelaunay.h"

#include <algorithm>
#include <cmath>

#include "cap/PlanarDelaunay.h"
#include "cap/PlanarPredicates.h"
#include "core/Bounds.h"

namespace {

bool AppendToBoth(PlanarTriangulation& store, ArenaList<int32_t>& left, ArenaList<int32_t>& right, int32_t vertex) {
  if (left.Append(vertex) < 0 || right.Append(vertex) < 0) store.outOfStorage = true;
  return !store.outOfStorage;
}

// Reverses a side list whose first turn runs clockwise, so that every list runs
// counter-clockwise around its pseudo-polygon.
void MakeCounterClockwise(const PlanarTriangulation& store, ArenaList<int32_t>& list) {
  if (list.num <= 2) return;
  if (Orient2D(store.points[list[0]], store.points[list[1]], store.points[list[list.num - 1]]) < 0.0f) {
    std::reverse(list.begin(), list.end());
  }
}

struct Crossing {
  int32_t triangle = -1;
  int32_t side = -1;
};

// Phase 1 of the insertion: the first side opposite a, around a, that segment
// a-b crosses. A side of a that ends at b reports `joined`; one whose other end o
// lies on the segment reports o in `onSegment`, the segment continuing from o.
struct StartSearch {
  Crossing crossing;
  bool joined = false;
  int32_t onSegment = -1;
};

StartSearch FindFirstCrossing(const PlanarTriangulation& store, int32_t a, int32_t b) {
  StartSearch search;
  const ArenaList<Vec2f>& points = store.points;
  const ArenaList<int32_t>& around = store.vertexTriangles[a];
  for (int32_t i = 0; i < around.num; ++i) {
    const int32_t t = around[i];
    for (int32_t k = 0; k < 3; ++k) {
      const PlanarEdge& side = store.edges[EdgeRecordOf(store.triangles[t].e[k])];
      if (side.from == a || side.to == a) {
        const int32_t o = side.from == a ? side.to : side.from;
        if (o == b) {
          search.joined = true;
          return search;
        }
        if (IsOnSegment(points[a], points[b], points[o], kConstraintStartTolerance)) {
          search.onSegment = o;
          return search;
        }
        continue;
      }
      // A side through a point on the segment is not crossed properly; that point
      // is reached along a side of a instead.
      if (IsOnSegment(points[a], points[b], points[side.from], kConstraintStartTolerance) ||
          IsOnSegment(points[a], points[b], points[side.to], kConstraintStartTolerance)) {
        continue;
      }
      if (SegmentsCross(points[a], points[b], points[side.from], points[side.to])) {
        search.crossing = {t, k};
        return search;
      }
    }
  }
  return search;
}

}  // namespace

bool SegmentEnds(const ArenaList<int32_t>& segments, int32_t k, int32_t pointCount, int32_t& p, int32_t& q) {
  if (2 * k + 1 >= segments.num) return false;
  p = segments[2 * k];
  q = segments[2 * k + 1];
  return p != q && p >= 0 && q >= 0 && p < pointCount && q < pointCount;
}

int32_t InsertConstraint(PlanarTriangulation& store, int32_t a, int32_t b, ArenaList<int32_t>& left,
                         ArenaList<int32_t>& right, int32_t& resumeFrom) {
  resumeFrom = -1;
  const ArenaList<Vec2f>& points = store.points;
  const int32_t pointCount = points.num;
  if (a < 0 || b < 0 || a >= pointCount || b >= pointCount) return 0;

  // Each continuation moves a to a point on the segment; the bound only guards
  // against tolerance cycles between points very close to a.
  Crossing start;
  for (int32_t hops = 0; start.triangle < 0; ++hops) {
    if (hops > pointCount) return 0;
    const StartSearch search = FindFirstCrossing(store, a, b);
    if (search.joined) return 1;
    if (search.onSegment >= 0) {
      a = search.onSegment;
    } else if (search.crossing.triangle >= 0) {
      start = search.crossing;
    } else {
      return 0;
    }
  }
  const PlanarEdge& first = store.edges[EdgeRecordOf(store.triangles[start.triangle].e[start.side])];
  if (!AppendToBoth(store, left, right, a)) return 0;
  const bool fromOnLeft = Orient2D(points[a], points[b], points[first.from]) >= 0.0f;
  if ((fromOnLeft ? left : right).Append(first.from) < 0 || (fromOnLeft ? right : left).Append(first.to) < 0) {
    store.outOfStorage = true;
    return 0;
  }

  ArenaList<int32_t> removed(16);
  int32_t current = start.triangle, crossed = start.side;
  for (int32_t steps = 0;; ++steps) {
    const int32_t next = store.NeighbourAcross(current, crossed);
    // The segment leaves the triangulated region: it cannot be enforced, and the
    // triangles crossed so far are kept rather than leaving an open pseudo-polygon.
    if (next < 0 || steps > store.triangles.num) return 0;
    if (removed.Append(current) < 0) {
      store.outOfStorage = true;
      return 0;
    }
    const int32_t entry = store.EdgeSlot(next, EdgeRecordOf(store.triangles[current].e[crossed]));
    current = next;
    const int32_t v = store.OppositeVertex(next, entry);
    if (v == b) {
      if (!AppendToBoth(store, left, right, b)) return 0;
      break;
    }
    // A point on the segment closes both pseudo-polygons of this piece; the rest,
    // v to b, is enforced as a segment of its own.
    if (IsOnSegment(points[a], points[b], points[v], kConstraintWalkTolerance)) {
      if (!AppendToBoth(store, left, right, v)) return 0;
      resumeFrom = v;
      break;
    }
    if ((Orient2D(points[a], points[b], points[v]) < 0.0f ? right : left).Append(v) < 0) {
      store.outOfStorage = true;
      return 0;
    }
    crossed = -1;
    for (int32_t k = 0; k < 3 && crossed < 0; ++k) {
      if (k == entry) continue;
      const PlanarEdge& side = store.edges[EdgeRecordOf(store.triangles[next].e[k])];
      if (SegmentsCross(points[a], points[b], points[side.from], points[side.to])) crossed = k;
    }
    if (crossed < 0) return 0;
  }

  if (removed.Append(current) < 0) {
    store.outOfStorage = true;
    return 0;
  }
  for (int32_t slot : removed) store.DeleteTriangle(slot);
  MakeCounterClockwise(store, left);
  MakeCounterClockwise(store, right);
  return removed.num;
}

bool TriangulatePseudoPolygon(PlanarTriangulation& store, const ArenaList<int32_t>& list) {
  if (list.num < 3) return false;
  const ArenaList<Vec2f>& points = store.points;
  // Sub-polygons are index ranges of the list, taken depth first, left before
  // right, as the recursive formulation would.
  struct Range {
    int32_t first = 0;
    int32_t last = 0;
  };
  ArenaList<Range> pending(16);
  Range whole;
  whole.last = list.num - 1;
  if (pending.Append(whole) < 0) {
    store.outOfStorage = true;
    return false;
  }
  while (pending.num > 0) {
    const Range range = pending[--pending.num];
    if (range.last - range.first == 2) {
      if (store.AddTriangle(list[range.first], list[range.first + 1], list[range.last]) < 0) return false;
      continue;
    }
    const Vec2f& base0 = points[list[range.first]];
    const Vec2f& base1 = points[list[range.last]];
    int32_t apex = -1;
    for (int32_t i = range.first + 1; i < range.last && apex < 0; ++i) {
      bool empty = true;
      for (int32_t j = range.first + 1; j < range.last && empty; ++j) {
        if (j != i && InCircle(base0, points[list[i]], base1, points[list[j]]) > 0.0f) empty = false;
      }
      if (empty) apex = i;
    }
    if (apex < 0) return false;
    if (!IsOnSegment(base0, base1, points[list[apex]], kApexOnBaseTolerance) &&
        store.AddTriangle(list[range.first], list[apex], list[range.last]) < 0) {
      return false;
    }
    Range leftPart, rightPart;
    leftPart.first = range.first;
    leftPart.last = apex;
    rightPart.first = apex;
    rightPart.last = range.last;
    if ((rightPart.last - rightPart.first >= 2 && pending.Append(rightPart) < 0) ||
        (leftPart.last - leftPart.first >= 2 && pending.Append(leftPart) < 0)) {
      store.outOfStorage = true;
      return false;
    }
  }
  return true;
}

bool BuildConstrainedDelaunay(const ArenaList<Vec2f>& points, const ArenaList<int32_t>& segments,
                              PlanarTriangulation& store) {
  if (!BuildPlanarDelaunay(points, store)) return false;
  if (!store.BuildVertexTriangles()) return false;
  for (int32_t k = 0; 2 * k + 1 < segments.num; ++k) {
    int32_t p, q;
    if (!SegmentEnds(segments, k, points.num, p, q)) continue;
    // Each piece ends strictly closer to q; the bound is only a guard.
    for (int32_t from = p, pieces = 0; from >= 0 && pieces <= points.num; ++pieces) {
      ArenaList<int32_t> left(16), right(16);
      int32_t resumeFrom = -1;
      const int32_t result = InsertConstraint(store, from, q, left, right, resumeFrom);
      if (store.outOfStorage) return false;
      if (result == 0) break;
      if ((left.num > 0 && !TriangulatePseudoPolygon(store, left)) ||
          (right.num > 0 && !TriangulatePseudoPolygon(store, right))) {
        return !store.outOfStorage;
      }
      from = resumeFrom;
    }
  }
  return true;
}

bool RayCrossesSegment(const VotePoint& c, const VotePoint& end, const Vec2f& p, const Vec2f& q) {
  // Half-open rule across the ray's line: an end exactly on it counts as lying on
  // the low side, so a ray through a rim vertex crosses exactly one of its two
  // segments and a segment along the ray crosses none.
  const bool horizontal = c.y == end.y;
  const double line = horizontal ? c.y : c.x;
  if (((horizontal ? p.y : p.x) > line) == ((horizontal ? q.y : q.x) > line)) return false;
  const double fromStart = Orient2DAt(p, q, c.x, c.y);
  const double fromEnd = Orient2DAt(p, q, end.x, end.y);
  return fromStart != 0.0 && (fromEnd == 0.0 || (fromStart > 0.0) != (fromEnd > 0.0));
}

namespace {

constexpr float kVoteDirections[4][2] = {{1.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, -1.0f}};

VotePoint VoteRayEnd(const VotePoint& c, float length, int direction) {
  const double reach = length;
  return VotePoint(c.x + reach * kVoteDirections[direction][0], c.y + reach * kVoteDirections[direction][1]);
}

}  // namespace

bool IsOutsideByRays(const VotePoint& c, float length, const ArenaList<int32_t>& segments,
                     const ArenaList<Vec2f>& points) {
  int32_t outsideVotes = 0, insideVotes = 0;
  for (int direction = 0; direction < 4; ++direction) {
    const VotePoint end = VoteRayEnd(c, length, direction);
    int32_t crossings = 0;
    for (int32_t k = 0; 2 * k + 1 < segments.num; ++k) {
      int32_t m, o;
      if (SegmentEnds(segments, k, points.num, m, o) && RayCrossesSegment(c, end, points[m], points[o])) ++crossings;
    }
    ++(crossings % 2 == 0 ? outsideVotes : insideVotes);
  }
  return outsideVotes >= insideVotes;
}

namespace {

float Coordinate(const Vec2f& p, int axis) { return axis == 0 ? p.x : p.y; }

// floor of the band position, clamped to the bands. Clamping first gives the same
// band without the floor call: below 0 and from the last band on the ends are
// taken, and in between floor is the truncation. Values are never NaN here (a
// NaN line is not looked up, segment ends are finite).
int32_t BandOf(const VoteIndex& index, int axis, double value) {
  const double position = (value - index.low[axis]) * index.scale[axis];
  const double last = static_cast<double>(index.bands - 1);
  if (!(position > 0.0)) return 0;
  return static_cast<int32_t>(position < last ? position : last);
}

// Counting pass, offsets, filling pass: the segment ids of each band in id order.
bool BuildBands(VoteIndex& index, int axis) {
  ArenaList<int32_t>& start = index.bandStart[axis];
  ArenaList<int32_t>& ids = index.bandSegments[axis];
  if (!start.SetNum(index.bands + 1)) return false;
  for (int32_t& s : start) s = 0;
  for (const VoteSegment& s : index.segments) {
    const float lo = std::min(Coordinate(s.p, axis), Coordinate(s.q, axis));
    const float hi = std::max(Coordinate(s.p, axis), Coordinate(s.q, axis));
    for (int32_t b = BandOf(index, axis, lo), last = BandOf(index, axis, hi); b <= last; ++b) ++start[b + 1];
  }
  for (int32_t b = 0; b < index.bands; ++b) start[b + 1] += start[b];
  if (!ids.SetNum(start[index.bands])) return false;
  ArenaList<int32_t> fill;
  if (!fill.SetNum(index.bands)) return false;
  for (int32_t b = 0; b < index.bands; ++b) fill[b] = start[b];
  for (int32_t k = 0; k < index.segments.num; ++k) {
    const VoteSegment& s = index.segments[k];
    const float lo = std::min(Coordinate(s.p, axis), Coordinate(s.q, axis));
    const float hi = std::max(Coordinate(s.p, axis), Coordinate(s.q, axis));
    for (int32_t b = BandOf(index, axis, lo), last = BandOf(index, axis, hi); b <= last; ++b) ids[fill[b]++] = k;
  }
  return true;
}

}  // namespace

bool BuildVoteIndex(const ArenaList<int32_t>& segments, const ArenaList<Vec2f>& points, VoteIndex& index) {
  Bounds2f box;
  bool finite = true;
  for (int32_t k = 0; 2 * k + 1 < segments.num; ++k) {
    int32_t m, o;
    if (!SegmentEnds(segments, k, points.num, m, o)) continue;
    if (index.segments.Append({points[m], points[o]}) < 0) return false;
    for (const Vec2f& p : {points[m], points[o]}) {
      finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
      box.Add(p);
    }
  }
  if (!finite || index.segments.num == 0) return true;
  // About one band per segment: rim segments are short, so a band holds a few.
  index.bands = index.segments.num;
  const double extent[2] = {static_cast<double>(box.max.x) - box.min.x, static_cast<double>(box.max.y) - box.min.y};
  const double lowCorner[2] = {box.min.x, box.min.y};
  for (int axis = 0; axis < 2; ++axis) {
    index.low[axis] = lowCorner[axis];
    // Finite in double: a nonzero float span is at least 2^-149.
    index.scale[axis] = extent[axis] > 0.0 ? index.bands / extent[axis] : 0.0;
    if (!BuildBands(index, axis)) return false;
  }
  index.banded = true;
  return true;
}

namespace {

// RayCrossesSegment for rays from c that share their line (`horizontal` is
// c.y == end.y for each of them): the segments of the line's band, the test of
// their ends against the line and the side of c are taken once for all of them.
void CountCrossingsAlongLine(const VotePoint& c, const VotePoint* ends, int rays, bool horizontal,
                             const VoteIndex& index, int32_t* crossings) {
  const double line = horizontal ? c.y : c.x;
  auto count = [&](const VoteSegment& s) {
    if (((horizontal ? s.p.y : s.p.x) > line) == ((horizontal ? s.q.y : s.q.x) > line)) return;
    const double fromStart = Orient2DAt(s.p, s.q, c.x, c.y);
    if (fromStart == 0.0) return;
    for (int r = 0; r < rays; ++r) {
      const double fromEnd = Orient2DAt(s.p, s.q, ends[r].x, ends[r].y);
      crossings[r] += fromEnd == 0.0 || (fromStart > 0.0) != (fromEnd > 0.0) ? 1 : 0;
    }
  };
  if (!index.banded) {
    for (const VoteSegment& s : index.segments) count(s);
    return;
  }
  // No end lies beyond a NaN line, nor on both sides of an infinite one.
  if (!std::isfinite(line)) return;
  const int axis = horizontal ? 1 : 0;
  const int32_t band = BandOf(index, axis, line);
  for (int32_t i = index.bandStart[axis][band]; i < index.bandStart[axis][band + 1]; ++i) {
    count(index.segments[index.bandSegments[axis][i]]);
  }
}

}  // namespace

bool IsOutsideByVote(const VotePoint& c, float length, const VoteIndex& index) {
  VotePoint ends[4] = {c, c, c, c};
  bool horizontal[4];
  for (int direction = 0; direction < 4; ++direction) {
    ends[direction] = VoteRayEnd(c, length, direction);
    horizontal[direction] = c.y == ends[direction].y;
  }
  int32_t crossings[4] = {0, 0, 0, 0};
  // The rays along x, then along y, in pairs when they share their line (not
  // always so: an infinite length leaves NaN across the ray).
  for (int first = 0; first < 4; first += 2) {
    if (horizontal[first] == horizontal[first + 1]) {
      CountCrossingsAlongLine(c, ends + first, 2, horizontal[first], index, crossings + first);
    } else {
      CountCrossingsAlongLine(c, ends + first, 1, horizontal[first], index, crossings + first);
      CountCrossingsAlongLine(c, ends + first + 1, 1, horizontal[first + 1], index, crossings + first + 1);
    }
  }
  int32_t outsideVotes = 0, insideVotes = 0;
  for (const int32_t count : crossings) ++(count % 2 == 0 ? outsideVotes : insideVotes);
  return outsideVotes >= insideVotes;
}
