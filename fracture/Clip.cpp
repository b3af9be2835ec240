// ClipMeshByPlane: split, cap, discard, weld, seal and unpinch, in that order, on one seed's
// working mesh. Every arena table of a clip is abandoned when it returns; the
// mesh arrays and the markers carry the result to the next clip, and the weld
// pairs, when the mesh keeps a WeldCarry, the weld's search.
#include <cmath>
#include <cstdint>
#include <vector>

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
void DiscardPositiveSide(MPointArray& points, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags,
                         const MPlane& plane, DiscardedPoints* discarded) {
  std::vector<int32_t> ownMap;
  std::vector<int32_t>& map = discarded ? discarded->newIndexOf : ownMap;
  map.assign(points.length(), -1);
  if (discarded) {
    discarded->keptDeltas.clear();
    discarded->keptDeltas.reserve(points.length());
  }
  unsigned keptPoints = 0;
  for (unsigned i = 0; i < points.length(); ++i) {
    const double delta = plane.directedDistance(points[i]);
    if (!IsOnKeptSide(delta)) continue;
    map[i] = static_cast<int32_t>(keptPoints);
    if (discarded) discarded->keptDeltas.push_back(delta);
    points[keptPoints++] = points[i];
  }
  points.setLength(keptPoints);

  unsigned keptCorners = 0;
  int32_t keptTriangles = 0;
  for (unsigned t = 0; t + 2 < triangleVertices.length(); t += 3) {
    const int a = map[static_cast<unsigned>(triangleVertices[t])];
    const int b = map[static_cast<unsigned>(triangleVertices[t + 1])];
    const int c = map[static_cast<unsigned>(triangleVertices[t + 2])];
    if (a == -1 || b == -1 || c == -1) continue;
    triangleVertices[keptCorners++] = a;
    triangleVertices[keptCorners++] = b;
    triangleVertices[keptCorners++] = c;
    capFlags[keptTriangles++] = capFlags[static_cast<int32_t>(t / 3)];
  }
  triangleVertices.setLength(keptCorners);
  capFlags.num = keptTriangles;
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

// What the splits of a clip need, found by one sweep of the points and one of
// the triangles: the triangles with a crossing edge, in order, and the points
// whose edge-table entries the splits and the cap read (the ends of crossing
// edges, the points on the plane). False when a split point might fall outside
// the band around the plane: its edges could then cross too, and their far ends
// are not marked, so the clip takes the whole table.
bool FindCrossings(const MPointArray& points, const MIntArray& triangleVertices, const MPlane& plane,
                   std::vector<int32_t>& crossing, std::vector<char>& needed) {
  const unsigned pointCount = points.length();
  std::vector<double> deltas(pointCount);
  needed.assign(pointCount, 0);
  for (unsigned i = 0; i < pointCount; ++i) {
    deltas[i] = plane.directedDistance(points[i]);
    needed[i] = fracture_tolerance::IsCapPoint(deltas[i]);
  }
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
  const int32_t triangles = static_cast<int32_t>(triangleVertices.length() / 3);
  for (int32_t t = 0; t < triangles; ++t) {
    bool crosses = false;
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t a = triangleVertices[static_cast<unsigned>(3 * t + k)];
      const int32_t b = triangleVertices[static_cast<unsigned>(3 * t + (k + 1) % 3)];
      if (!fracture_tolerance::EdgeCrossesPlane(deltas[static_cast<unsigned>(a)], deltas[static_cast<unsigned>(b)])) {
        continue;
      }
      if (!splitPointInBand(a, b)) return false;
      needed[static_cast<size_t>(a)] = needed[static_cast<size_t>(b)] = 1;
      crosses = true;
    }
    if (crosses) crossing.push_back(t);
  }
  return true;
}

// The edge table and the splits. The literal way builds the table of the whole
// mesh and visits every triangle, the appended ones included. A triangle without
// a crossing edge is never changed by a split (a split rewrites only triangles
// running the crossing edge it splits), so it splits nothing when visited:
// visiting the crossing ones and then the appended ones does the same splits in
// the same order, and the table needs only the entries those splits and the cap
// read.
bool SplitMesh(MPointArray& points, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags, const MPlane& plane,
               ClipEdgeTable& table, bool literal) {
  const int32_t originalTriangles = static_cast<int32_t>(triangleVertices.length() / 3);
  const int32_t pointCount = static_cast<int32_t>(points.length());
  std::vector<int32_t> crossing;
  std::vector<char> needed;
  const bool local = !literal && FindCrossings(points, triangleVertices, plane, crossing, needed);
  if (!BuildClipEdgeTable(triangleVertices, pointCount, table, local ? &needed : nullptr)) return false;
  if (local) {
    for (const int32_t j : crossing) {
      if (!SplitCrossingEdges(j, points, triangleVertices, capFlags, plane, table)) return false;
    }
  }
  // Triangles appended by the splits are visited too: the count is read again.
  for (int32_t j = local ? originalTriangles : 0; j < static_cast<int32_t>(triangleVertices.length() / 3); ++j) {
    if (!SplitCrossingEdges(j, points, triangleVertices, capFlags, plane, table)) return false;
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

  const MBoundingBox box = BoundingBoxOf(points);
  if (!BoxStraddlesPlane(box, plane)) {
    clock.Lap(&sink.split);
    return IsOnKeptSide(plane.directedDistance(box.center()));
  }

  // From here on the points change: the carry is known again only once the weld has its pairs.
  const int32_t carriedPoints =
      carry && carry->pointCount == static_cast<int32_t>(points.length()) ? carry->pointCount : -1;
  if (carry) carry->pointCount = -1;
  ClipEdgeTable table;
  if (!SplitMesh(points, triangleVertices, capFlags, plane, table, literal)) return false;
  clock.Lap(&sink.split);
  if (!AssembleCap(points, triangleVertices, capFlags, plane, table)) return false;
  clock.Lap(&sink.cap);
  DiscardedPoints discarded;
  DiscardPositiveSide(points, triangleVertices, capFlags, plane, carriedPoints >= 0 ? &discarded : nullptr);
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
