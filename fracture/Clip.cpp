// ClipMeshByPlane: split, cap, discard, weld, seal and unpinch, in that order, on one seed's
// working mesh. Every arena table of a clip is abandoned when it returns; the
// mesh arrays and the markers carry the result to the next clip.
#include <cstdint>

#include "fracture/CapAssembly.h"
#include "fracture/ClipEdgeTable.h"
#include "fracture/ClipSteps.h"
#include "fracture/Fracture.h"
#include "fracture/SealSlivers.h"
#include "fracture/StageClock.h"
#include "fracture/Tolerances.h"
#include "fracture/Unpinch.h"
#include "fracture/Weld.h"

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
                         const MPlane& plane) {
  MIntArray map(points.length(), -1);
  unsigned keptPoints = 0;
  for (unsigned i = 0; i < points.length(); ++i) {
    if (!IsOnKeptSide(plane.directedDistance(points[i]))) continue;
    map[i] = static_cast<int>(keptPoints);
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

bool ClipMeshByPlane(MPointArray& points, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags,
                     const MPlane& plane, FractureStageTimes* times) {
  const int32_t triangles = static_cast<int32_t>(triangleVertices.length() / 3);
  if (triangles == 0) return false;
  StageClock clock(times != nullptr);
  FractureStageTimes ignored;
  FractureStageTimes& sink = times ? *times : ignored;

  MBoundingBox box;
  box.clear();
  for (unsigned i = 0; i < points.length(); ++i) box.expand(points[i]);
  if (!BoxStraddlesPlane(box, plane)) {
    clock.Lap(&sink.split);
    return IsOnKeptSide(plane.directedDistance(box.center()));
  }

  ClipEdgeTable table;
  if (!BuildClipEdgeTable(triangleVertices, static_cast<int32_t>(points.length()), table)) return false;
  // Triangles appended by the splits are visited too: the count is read again.
  for (int32_t j = 0; j < static_cast<int32_t>(triangleVertices.length() / 3); ++j) {
    if (!SplitCrossingEdges(j, points, triangleVertices, capFlags, plane, table)) return false;
  }
  clock.Lap(&sink.split);
  if (!AssembleCap(points, triangleVertices, capFlags, plane, table)) return false;
  clock.Lap(&sink.cap);
  DiscardPositiveSide(points, triangleVertices, capFlags, plane);
  clock.Lap(&sink.discard);
  if (!WeldPoints(points, triangleVertices, capFlags)) return false;
  clock.Lap(&sink.weld);
  if (SealSlivers(points, triangleVertices, capFlags, plane) < 0) return false;
  UnpinchEdges(points, triangleVertices, capFlags, plane);
  clock.Lap(&sink.seal);
  return triangleVertices.length() / 3 >= 1;
}
