// ClipMeshByPlane: split, cap, discard, weld, seal and unpinch, in that order, on one seed's
// working mesh. Every arena table of a clip is abandoned when it returns; the
// mesh arrays and the markers carry the result to the next clip, and the weld
// pairs, when the mesh keeps a WeldCarry, the weld's search.
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/ScratchArena.h"
#include "fracture/CapAssembly.h"
#include "fracture/ClipEdgeTable.h"
#include "fracture/ClipSteps.h"
#include "fracture/Fracture.h"
#include "fracture/SealSlivers.h"
#include "fracture/StageClock.h"
#include "fracture/Tolerances.h"
#include "fracture/Unpinch.h"
#include "fracture/Weld.h"
#include "fracture/WeldCarry.h"

using fracture_tolerance::IsAbovePlane;
using fracture_tolerance::IsOnKeptSide;

bool BoxStraddlesPlane(const MBoundingBox& box, const MPlane& plane) {
  const MPoint lo = box.min();
  const MPoint hi = box.max();
  bool above = false;
  bool below = false;
  for (int corner = 0; corner < 8; ++corner) {
    const MVector p((corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y, (corner & 4) ? hi.z : lo.z);
    if (IsAbovePlane(plane.directedDistance(p))) {
      above = true;
    } else {
      below = true;
    }
    if (above && below) return true;
  }
  return false;
}

// In place: a kept point or triangle only ever moves to a lower position, so
// the compaction reads every entry before it is overwritten.
void DiscardPositiveSideByDeltas(MPointArray& points, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags,
                                 const std::vector<double>& deltas, DiscardedPoints& discarded,
                                 bool withKeptDeltas) {
  const unsigned pointCount = points.length();
  discarded.newIndexOf.resize(pointCount);
  int32_t* map = discarded.newIndexOf.data();
  discarded.keptDeltas.clear();
  if (withKeptDeltas) discarded.keptDeltas.reserve(pointCount);
  unsigned keptPoints = 0;
  for (unsigned i = 0; i < pointCount; ++i) {
    const double delta = deltas[i];
    if (!IsOnKeptSide(delta)) {
      map[i] = -1;
      continue;
    }
    map[i] = static_cast<int32_t>(keptPoints);
    if (withKeptDeltas) discarded.keptDeltas.push_back(delta);
    if (keptPoints != i) points[keptPoints] = points[i];
    ++keptPoints;
  }
  points.setLength(keptPoints);

  const unsigned cornerCount = triangleVertices.length() / 3 * 3;
  unsigned keptCorners = 0;
  int32_t keptTriangles = 0;
  for (unsigned t = 0; t < cornerCount; t += 3) {
    int* corner = &triangleVertices[t];
    const int a = map[corner[0]];
    const int b = map[corner[1]];
    const int c = map[corner[2]];
    if ((a | b | c) < 0) continue;
    int* kept = &triangleVertices[keptCorners];
    kept[0] = a;
    kept[1] = b;
    kept[2] = c;
    keptCorners += 3;
    capFlags[keptTriangles++] = capFlags[static_cast<int32_t>(t / 3)];
  }
  triangleVertices.setLength(keptCorners);
  capFlags.num = keptTriangles;
}

void DiscardPositiveSide(MPointArray& points, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags,
                         const MPlane& plane, DiscardedPoints* discarded) {
  std::vector<double> deltas(points.length());
  for (unsigned i = 0; i < points.length(); ++i) deltas[i] = plane.directedDistance(points[i]);
  DiscardedPoints own;
  DiscardPositiveSideByDeltas(points, triangleVertices, capFlags, deltas, discarded ? *discarded : own,
                              discarded != nullptr);
}

namespace {

// std::fmin and std::fmax as MBoundingBox::expand takes them (a NaN gives way
// to the other value; otherwise the first unless the second is strictly
// beyond), written out so that they are inlined: the box is a sweep over every
// point of every clip.
double Lower(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : (a < b ? a : b); }
double Higher(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : (a > b ? a : b); }

// The box that expanding an empty MBoundingBox by every point gives (but for
// the sign of a zero coordinate, which no decision of the clip can see).
MBoundingBox BoundingBoxOf(const MPointArray& points) {
  MBoundingBox box;
  box.clear();
  if (points.length() == 0) return box;
  MPoint lo = points[0], hi = points[0];
  for (unsigned i = 1; i < points.length(); ++i) {
    const MPoint& p = points[i];
    lo.x = Lower(lo.x, p.x);
    lo.y = Lower(lo.y, p.y);
    lo.z = Lower(lo.z, p.z);
    hi.x = Higher(hi.x, p.x);
    hi.y = Higher(hi.y, p.y);
    hi.z = Higher(hi.z, p.z);
  }
  box.expand(MPoint(lo.x, lo.y, lo.z));
  box.expand(MPoint(hi.x, hi.y, hi.z));
  return box;
}

// What a clip keeps from one call to the next on its thread, so that the
// per-point tables of a seed's clips reuse their storage.
struct ClipScratch {
  std::vector<double> deltas;  // every point's signed distance (after the splits, theirs too)
  std::vector<uint8_t> sides;  // every point's kBelowBand or kAboveBand, or 0 in the band
  MarkedPoints marked;
  std::vector<int32_t> crossing;
  DiscardedPoints discarded;
};

ClipScratch& ThreadScratch() { return ScratchArena::Kept<ClipScratch>(); }

constexpr uint8_t kBelowBand = 1;
constexpr uint8_t kAboveBand = 2;

// Whether some point lies above the plane (delta >= 0.0001), some, with a
// distance that is a number, below it, and some has no number for a distance.
struct PointSides {
  bool above = false;
  bool below = false;
  bool unmeasurable = false;
};

// One sweep of the points: their signed distances and sides, and the points on
// the plane marked for the edge table (the cap reads their entries).
PointSides MeasurePoints(const MPointArray& points, const MPlane& plane, ClipScratch& s) {
  const unsigned pointCount = points.length();
  s.deltas.resize(pointCount);
  s.sides.resize(pointCount);
  s.marked.listed.resize(pointCount);
  s.marked.slotOf.resize(pointCount);
  s.marked.count = 0;
  s.marked.splitsAtMost = 0;
  // Raw pointers: the stores would otherwise make every vector's data be read again.
  double* deltas = s.deltas.data();
  uint8_t* sides = s.sides.data();
  uint8_t* listed = s.marked.listed.data();
  int32_t* slotOf = s.marked.slotOf.data();
  int32_t marked = 0;
  bool above = false, below = false, unmeasurable = false;
  for (unsigned i = 0; i < pointCount; ++i) {
    const double delta = plane.directedDistance(points[i]);
    deltas[i] = delta;
    const bool isAbove = IsAbovePlane(delta);
    above |= isAbove;
    below |= delta < fracture_tolerance::kPlaneBand;
    unmeasurable |= std::isnan(delta);
    sides[i] = static_cast<uint8_t>((delta < -fracture_tolerance::kPlaneBand ? kBelowBand : 0) |
                                    (isAbove ? kAboveBand : 0));
    const bool onPlane = fracture_tolerance::IsCapPoint(delta);
    listed[i] = onPlane;
    if (onPlane) slotOf[i] = marked++;
  }
  s.marked.count = marked;
  return {above, below, unmeasurable};
}

// Whether the clip goes on past the box test, as BoxStraddlesPlane on the
// points' box decides. With a point above the plane and another below it, the
// box corner that maximises the distance lies above and the one that minimises
// it below: rounding keeps each product, and each sum, monotone in its inputs,
// so the corners' computed distances bound every point's. Only a box with an
// infinite side along an axis the plane's normal has no share in gives corners
// without a distance (0 * inf), and one of its points then has none either: the
// box decides then, and whenever the points lie on one side.
bool Straddles(const MPointArray& points, const MPlane& plane, const PointSides& sides, MBoundingBox& box) {
  if (sides.above && sides.below && !sides.unmeasurable) return true;
  box = BoundingBoxOf(points);
  return BoxStraddlesPlane(box, plane);
}

// What the splits of a clip need, from the measured points and one sweep of the
// triangles: the triangles with a crossing edge, in order, and the ends of
// crossing edges marked for the edge table besides the points on the plane. A
// triangle has a crossing edge exactly when it has a corner on each side of the
// band. False when a split point might fall outside the band around the plane:
// its edges could then cross too, and their far ends are not marked, so the
// clip takes the whole table.
bool FindCrossings(const MPointArray& points, const MIntArray& triangleVertices, const MPlane& plane,
                   ClipScratch& s) {
  const std::vector<double>& deltas = s.deltas;
  // A split point is made from either end, as the first triangle to visit the
  // edge runs it; both must land in the band.
  const auto splitPointInBand = [&](int32_t a, int32_t b) {
    for (int order = 0; order < 2; ++order) {
      const int32_t from = order == 0 ? a : b, to = order == 0 ? b : a;
      const double da = deltas[static_cast<unsigned>(from)], db = deltas[static_cast<unsigned>(to)];
      const double t = std::fabs(da) / (std::fabs(da) + std::fabs(db));
      const MPoint& pa = points[static_cast<unsigned>(from)];
      const double delta = plane.directedDistance(pa + (points[static_cast<unsigned>(to)] - pa) * t);
      if (!(delta >= -fracture_tolerance::kPlaneBand && delta < fracture_tolerance::kPlaneBand)) return false;
    }
    return true;
  };
  s.crossing.clear();
  const uint8_t* sides = s.sides.data();
  const int32_t triangles = static_cast<int32_t>(triangleVertices.length() / 3);
  for (int32_t t = 0; t < triangles; ++t) {
    const int* corner = &triangleVertices[3 * static_cast<unsigned>(t)];
    if ((sides[corner[0]] | sides[corner[1]] | sides[corner[2]]) != (kBelowBand | kAboveBand)) continue;
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t a = corner[k];
      const int32_t b = corner[(k + 1) % 3];
      if (!fracture_tolerance::EdgeCrossesPlane(deltas[static_cast<unsigned>(a)], deltas[static_cast<unsigned>(b)])) {
        continue;
      }
      if (!splitPointInBand(a, b)) return false;
      s.marked.Mark(a);
      s.marked.Mark(b);
      ++s.marked.splitsAtMost;
    }
    s.crossing.push_back(t);
  }
  return true;
}

// The edge table and the splits. The literal way (s null) builds the table of
// the whole mesh and visits every triangle, the appended ones included. A
// triangle without a crossing edge is never changed by a split (a split rewrites
// only triangles running the crossing edge it splits), so it splits nothing when
// visited: visiting the crossing ones and then the appended ones does the same
// splits in the same order, and the table needs only the entries those splits
// and the cap read. The measured distances then get those of the split points.
bool SplitMesh(MPointArray& points, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags, const MPlane& plane,
               ClipEdgeTable& table, ClipScratch* s) {
  const int32_t originalTriangles = static_cast<int32_t>(triangleVertices.length() / 3);
  const int32_t pointCount = static_cast<int32_t>(points.length());
  const bool local = s != nullptr && FindCrossings(points, triangleVertices, plane, *s);
  if (!BuildClipEdgeTable(triangleVertices, pointCount, table, local ? &s->marked : nullptr)) return false;
  if (local) {
    for (const int32_t j : s->crossing) {
      if (!SplitCrossingEdges(j, points, triangleVertices, capFlags, plane, table)) return false;
    }
  }
  // Triangles appended by the splits are visited too: the count is read again.
  for (int32_t j = local ? originalTriangles : 0; j < static_cast<int32_t>(triangleVertices.length() / 3); ++j) {
    if (!SplitCrossingEdges(j, points, triangleVertices, capFlags, plane, table)) return false;
  }
  if (s != nullptr) {
    for (unsigned i = static_cast<unsigned>(pointCount); i < points.length(); ++i) {
      s->deltas.push_back(plane.directedDistance(points[i]));
    }
  }
  return true;
}

// The weld pairs after the discard: carried through it when carry held the
// pairs of the carriedPoints points the clip started from (-1: it did not),
// else searched over every point; carry (when given) then holds them.
bool FindClipWeldPairs(const MPointArray& points, const MPlane& plane, const DiscardedPoints& discarded,
                       WeldCarry* carry, int32_t carriedPoints, ArenaList<IndexPair>& pairs) {
  if (carriedPoints < 0) {
    if (!FindWeldPairs(points, pairs)) return false;
    if (carry) {
      carry->pairs.assign(pairs.begin(), pairs.end());
      carry->pointCount = static_cast<int32_t>(points.length());
    }
    return true;
  }
  CarryWeldPairs(points, plane, discarded, carriedPoints, *carry);
  if (!pairs.ReserveForAppends(static_cast<int32_t>(carry->pairs.size()))) return false;
  for (const IndexPair& pair : carry->pairs) {
    if (pairs.Append(pair) < 0) return false;
  }
  return true;
}

bool Clip(MPointArray& points, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags, const MPlane& plane,
          FractureStageTimes* times, bool literal, WeldCarry* carry) {
  const int32_t triangles = static_cast<int32_t>(triangleVertices.length() / 3);
  if (triangles == 0) return false;
  StageClock clock(times != nullptr);
  FractureStageTimes ignored;
  FractureStageTimes& sink = times ? *times : ignored;

  // The fast clip measures every point once, here, for the box test, the splits
  // and the discard.
  ClipScratch* scratch = literal ? nullptr : &ThreadScratch();
  MBoundingBox box;
  const bool straddles = literal ? BoxStraddlesPlane(box = BoundingBoxOf(points), plane)
                                 : Straddles(points, plane, MeasurePoints(points, plane, *scratch), box);
  if (!straddles) {
    clock.Lap(&sink.split);
    return IsOnKeptSide(plane.directedDistance(box.center()));
  }

  // From here on the points change: the carry is known again only once the weld has its pairs.
  const int32_t carriedPoints =
      carry && carry->pointCount == static_cast<int32_t>(points.length()) ? carry->pointCount : -1;
  if (carry) carry->pointCount = -1;
  ClipEdgeTable table;
  if (!SplitMesh(points, triangleVertices, capFlags, plane, table, scratch)) return false;
  clock.Lap(&sink.split);
  if (!AssembleCap(points, triangleVertices, capFlags, plane, table)) return false;
  clock.Lap(&sink.cap);
  DiscardedPoints literalDiscarded;
  DiscardedPoints& discarded = scratch ? scratch->discarded : literalDiscarded;
  if (scratch) {
    DiscardPositiveSideByDeltas(points, triangleVertices, capFlags, scratch->deltas, discarded, carriedPoints >= 0);
  } else {
    DiscardPositiveSide(points, triangleVertices, capFlags, plane, carriedPoints >= 0 ? &discarded : nullptr);
  }
  clock.Lap(&sink.discard);
  ArenaList<IndexPair> pairs(kWeldPairGranularity);
  if (!FindClipWeldPairs(points, plane, discarded, carry, carriedPoints, pairs)) return false;
  WeldByPairs(pairs, triangleVertices, capFlags, literal);
  clock.Lap(&sink.weld);
  // The edges near the cut, collected once for both steps when the sealing
  // leaves the mesh as it was (most clips).
  std::vector<DirectedRun> runsNearCut;
  const int32_t sealed = SealSlivers(points, triangleVertices, capFlags, plane, literal, literal ? nullptr : &runsNearCut,
                                     carriedPoints >= 0 ? &discarded.keptDeltas : nullptr);
  if (sealed < 0) return false;
  UnpinchEdges(points, triangleVertices, capFlags, plane, literal, sealed == 0 && !literal ? &runsNearCut : nullptr);
  clock.Lap(&sink.seal);
  return triangleVertices.length() / 3 >= 1;
}

}  // namespace

bool ClipMeshByPlane(MPointArray& points, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags,
                     const MPlane& plane, FractureStageTimes* times, WeldCarry* carry) {
  return Clip(points, triangleVertices, capFlags, plane, times, false, carry);
}

bool ClipMeshByPlaneLiteral(MPointArray& points, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags,
                            const MPlane& plane) {
  return Clip(points, triangleVertices, capFlags, plane, nullptr, true, nullptr);
}
