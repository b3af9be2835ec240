// Cap assembly: cut points, frame, rim segments, clean-up, 2D merge, then
// TriangulateCap, then the rim merges applied to the mesh. The searches for
// close points look only at the neighbouring cells of a grid a little coarser
// than the merge distance and then apply the scans' rules (the lowest index
// wins; records in index order), so they give what the scans over every point
// give; the merge records' final targets are tabled once. The cap points come
// from the clip's edge table when it holds only the edges near the plane (a
// large mesh), in the order a sweep of every triangle corner would meet them.
// With literal scans all of it is done by the plain scans, the reference for
// the tests. Which cut-list entry stands for a mesh vertex is kept per point
// instead of being searched for, since the mesh has thousands of corners to
// look up.
//
// Rim segments that continue each other in a straight line are not joined into
// one. Joining them (with |cos| > 0.99999 between the two directions) leaves the
// bypassed vertex to the triangulation as a free point expected on the joined
// segment, but it is not on it: the angle tolerance allows it up to about 0.1% of
// the length off the segment, beyond the triangulation's on-segment test, and the
// 2D merge afterwards moves segment ends by up to 0.02. The cap boundary then
// skips the vertex while the mesh rim runs through it, and the fragment keeps a
// sliver-shaped hole. Cuts across earlier caps make such collinear runs on most
// rims, so every rim edge is handed on as a segment of its own.
#include "fracture/CapAssembly.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

#include "cap/Cap.h"
#include "cap/CellBuckets.h"
#include "cap/ConstrainedDelaunay.h"
#include "cap/PlanarPredicates.h"
#include "core/Bounds.h"
#include "core/Vec.h"
#include "core/ScratchArena.h"
#include "fracture/MergePairs.h"
#include "fracture/Tolerances.h"
#include "fracture/Weld.h"

namespace {

using fracture_tolerance::kCapMerge2D;
using fracture_tolerance::kCapMerge3D;
using fracture_tolerance::IsCapPoint;
using fracture_tolerance::IsOnKeptSide;

constexpr int32_t kNoCapPoint = -2;
constexpr int32_t kCapPointUnfiled = -3;  // a cap point found, not yet in the lists

// Target of the first record whose source is `index`, or `index` itself.
int32_t FirstTarget(const ArenaList<IndexPair>& records, int32_t index) {
  for (const IndexPair& r : records) {
    if (r.from == index) return r.to;
  }
  return index;
}

bool IsSource(const ArenaList<IndexPair>& records, int32_t index) {
  for (const IndexPair& r : records) {
    if (r.from == index) return true;
  }
  return false;
}

// The cap point that `index` finally merges into. Chain resolution only redirects
// records that come after the one they continue, and removing a duplicate moves
// the last record forward, so a record can be left pointing at the source of an
// earlier one. The weld applies its pairs one after the other and follows such a
// chain anyway; a lookup must follow it too, or the segment end becomes -1 (the
// segment is dropped and the cap stays open) and the mesh keeps the vertex the
// cap merged away. Every record maps a higher index to a lower one, so the walk
// ends.
int32_t FinalTarget(const ArenaList<IndexPair>& records, int32_t index) {
  int32_t target = FirstTarget(records, index);
  while (target != index) {
    index = target;
    target = FirstTarget(records, index);
  }
  return target;
}

void SortSegments(ArenaList<IndexPair>& segments) {
  std::sort(segments.begin(), segments.end(),
            [](const IndexPair& l, const IndexPair& r) { return l.from != r.from ? l.from < r.from : l.to < r.to; });
}

// Tables of one cap, all in the arena.
struct CapTables {
  bool literalScans = false;
  // Per mesh point: the cut-list position of the point, or of the cut point its
  // 3D merge collapsed it onto; negative for a point that is no cap point (-1
  // not looked at yet, kNoCapPoint when found to be none, kCapPointUnfiled
  // while the table's cap points wait to be filed in corner order).
  ArenaList<int32_t> capPosition;
  ArenaList<int32_t> onPlane;
  ArenaList<int32_t> cut;
  ArenaList<IndexPair> merges3D;  // (vertex, cut-list vertex it collapses onto)
  ArenaList<Vec2f> capPoints;     // cap point j belongs to cut[j]
  ArenaList<IndexPair> segments;  // cut-list positions
  ArenaList<IndexPair> merges2D;  // (cap point, cap point it merges into)
  ArenaList<int32_t> finalTarget;  // per cap point: FinalTarget(merges2D, it)
  ArenaList<uint8_t> mergedAway;   // per cap point: IsSource(merges2D, it)
  ArenaList<Vec2f> keptPoints;
  ArenaList<int32_t> keptMap;     // kept point -> cap point
  ArenaList<int32_t> keptOf;      // cap point -> kept point, -1 for a merged one
  ArenaList<int32_t> flatSegments;
  ArenaList<int32_t> triangles;
};

// FinalTarget by the table once it is made (there is none without a cap).
int32_t FinalCapPoint(const CapTables& c, int32_t l) {
  return c.finalTarget.num == 0 ? FinalTarget(c.merges2D, l) : c.finalTarget[l];
}

// The cell of a grid a little coarser than `distance` holding p: two points
// closer than the distance (also as rounded) lie in the same or neighbouring
// cells. False when p cannot be placed (not finite, or far out).
constexpr double kCellOverDistance = 1.01;

bool CellOf3D(const MPoint& p, int64_t (&cell)[3]) {
  const double size = kCapMerge3D * kCellOverDistance;
  return CellCoordinate(p.x, size, cell[0]) && CellCoordinate(p.y, size, cell[1]) &&
         CellCoordinate(p.z, size, cell[2]);
}

bool CellOf2D(const Vec2f& p, int64_t (&cell)[2]) {
  const double size = static_cast<double>(kCapMerge2D) * kCellOverDistance;
  return CellCoordinate(p.x, size, cell[0]) && CellCoordinate(p.y, size, cell[1]);
}

// The cut points, filed by cell; those that cannot be placed are listed apart.
struct CutPointCells {
  CellBuckets cells;
  ArenaList<int32_t> unplaced{16};
};

bool NearInSpace(const MPoint& a, const MPoint& b) { return a.distanceTo(b) < kCapMerge3D; }

// The first cut-list entry closer than kCapMerge3D to p, or c.cut.num.
int32_t FirstCutPointNear(const MPointArray& points, const CapTables& c, const CutPointCells& filed,
                          const MPoint& p) {
  int64_t cell[3];
  int32_t first = c.cut.num;
  if (c.literalScans || !CellOf3D(p, cell)) {
    int32_t m = 0;
    while (m < c.cut.num && !NearInSpace(points[static_cast<unsigned>(c.cut[m])], p)) ++m;
    return m;
  }
  const auto consider = [&](int32_t m) {
    if (m < first && NearInSpace(points[static_cast<unsigned>(c.cut[m])], p)) first = m;
  };
  for (int64_t dx = -1; dx <= 1; ++dx) {
    for (int64_t dy = -1; dy <= 1; ++dy) {
      for (int64_t dz = -1; dz <= 1; ++dz) {
        filed.cells.ForEachWithKey(CellKey(cell[0] + dx, cell[1] + dy, cell[2] + dz), consider);
      }
    }
  }
  for (const int32_t m : filed.unplaced) consider(m);
  return first;
}

bool FileCutPoint(const MPoint& p, int32_t m, CutPointCells& filed) {
  int64_t cell[3];
  if (!CellOf3D(p, cell)) return filed.unplaced.Append(m) >= 0;
  return filed.cells.Insert(m, CellKey(cell[0], cell[1], cell[2]));
}

// Step 1: on-plane and cut lists, with the 3D merge pairs, for the cap points in
// the order in which a sweep of the triangle corners first meets them.

// Files cap point `vertex`: the first cut-list entry near it takes it in, else
// it starts an entry of its own.
bool AddCapPoint(const MPointArray& points, int32_t vertex, CapTables& c, CutPointCells& filed) {
  if (c.onPlane.Append(vertex) < 0) return false;
  const MPoint& p = points[static_cast<unsigned>(vertex)];
  const int32_t m = FirstCutPointNear(points, c, filed, p);
  if (m < c.cut.num) {
    if (c.merges3D.Append({vertex, c.cut[m]}) < 0) return false;
  } else if (c.cut.Append(vertex) < 0 || (!c.literalScans && !FileCutPoint(p, m, filed))) {
    return false;
  }
  c.capPosition[vertex] = m;
  return true;
}

bool ResetCapPositions(const MPointArray& points, CapTables& c) {
  if (!c.capPosition.SetNum(static_cast<int32_t>(points.length()))) return false;
  std::fill(c.capPosition.begin(), c.capPosition.end(), -1);
  return true;
}

// The literal way: every corner in order. Only the first corner naming a vertex
// does anything (a point's distance to the plane, and so whether it is a cap
// point, is the same at every corner).
bool CollectCutPointsBySweep(const MPointArray& points, const MIntArray& triangleVertices, const MPlane& plane,
                             CapTables& c) {
  if (!ResetCapPositions(points, c)) return false;
  CutPointCells filed;
  for (unsigned e = 0; e < triangleVertices.length(); ++e) {
    const int32_t vertex = triangleVertices[e];
    if (c.capPosition[vertex] != -1) continue;
    if (!IsCapPoint(plane.directedDistance(points[static_cast<unsigned>(vertex)]))) {
      c.capPosition[vertex] = kNoCapPoint;
    } else if (!AddCapPoint(points, vertex, c, filed)) {
      return false;
    }
  }
  return true;
}

// The first corner of triangleVertices that names `vertex`, by the triangles of
// its table entry (every triangle at a point runs two of its edges); -1 when the
// entry names a triangle without it, or none.
int64_t FirstCornerOf(const MIntArray& triangleVertices, const ClipEdgeTable& table, int32_t vertex) {
  int64_t first = -1;
  const auto consider = [&](int32_t t) {
    if (t < 0) return true;
    for (unsigned k = 0; k < 3; ++k) {
      const int64_t corner = 3 * static_cast<int64_t>(t) + k;
      if (triangleVertices[static_cast<unsigned>(corner)] != vertex) continue;
      if (first < 0 || corner < first) first = corner;
      return true;
    }
    return false;
  };
  for (const int32_t id : table.vertexEdges[vertex]) {
    const ClipEdge& edge = table.edges[id];
    if (!consider(edge.face) || !consider(edge.twinFace)) return -1;
  }
  return first;
}

// The same lists from the table instead of the sweep. Every cap point has its
// full entry (the clip marks the points within the cap band, and a split point
// is recorded at all its edges), so the ends of the table's edges are the cap
// points the triangles name, and the entry's triangles give the first corner
// naming each: sorted by it, they come in the sweep's order. When an entry names
// a triangle that does not hold its point, the sweep is run instead.
bool CollectCutPointsFromTable(const MPointArray& points, const MIntArray& triangleVertices, const MPlane& plane,
                               const ClipEdgeTable& table, CapTables& c) {
  if (!ResetCapPositions(points, c)) return false;
  std::vector<int64_t> firstCorners;  // corner << 32 | vertex
  for (const ClipEdge& edge : table.edges) {
    for (const int32_t vertex : {edge.from, edge.to}) {
      if (c.capPosition[vertex] != -1) continue;
      if (!IsCapPoint(plane.directedDistance(points[static_cast<unsigned>(vertex)]))) {
        c.capPosition[vertex] = kNoCapPoint;
        continue;
      }
      const int64_t corner = FirstCornerOf(triangleVertices, table, vertex);
      if (corner < 0) return CollectCutPointsBySweep(points, triangleVertices, plane, c);
      c.capPosition[vertex] = kCapPointUnfiled;
      firstCorners.push_back(corner << 32 | vertex);
    }
  }
  std::sort(firstCorners.begin(), firstCorners.end());
  CutPointCells filed;
  for (const int64_t key : firstCorners) {
    if (!AddCapPoint(points, static_cast<int32_t>(key & 0xffffffff), c, filed)) return false;
  }
  return true;
}

// The table is the cheaper way when it holds the edges near the plane only (the
// clipper's partial table of a large mesh); the sweep when it holds about every
// edge (a whole table, or a small mesh that the plane cuts in many places). Both
// give the same lists.
bool CollectCutPoints(const MPointArray& points, const MIntArray& triangleVertices, const MPlane& plane,
                      const ClipEdgeTable& table, CapTables& c) {
  const bool fromTable = !c.literalScans && 4u * static_cast<unsigned>(table.edges.num) < triangleVertices.length();
  return fromTable ? CollectCutPointsFromTable(points, triangleVertices, plane, table, c)
                   : CollectCutPointsBySweep(points, triangleVertices, plane, c);
}

// Step 3: the cut points in the frame (e1, e2) with e1 x e2 = n, about the first
// cut point. The 2D coordinates are floats: measured from the scene origin, a cap
// far from it (or on a large working cell) keeps fewer digits for its rim than
// the on-segment and flip tests need, and long fan triangles then leave the cap
// open. Measured from a rim point, a cap gets the same digits wherever it lies.
bool ProjectCutPoints(const MPointArray& points, const MPlane& plane, CapTables& c) {
  const MPoint& origin = points[static_cast<unsigned>(c.cut[0])];
  MVector u = points[static_cast<unsigned>(c.cut[1])] - origin;
  u.normalize();
  const MVector n = plane.normal();
  const MVector e2 = n ^ u;
  const MVector e1 = e2 ^ n;
  for (int32_t j = 0; j < c.cut.num; ++j) {
    const MVector p = points[static_cast<unsigned>(c.cut[j])] - origin;
    if (c.capPoints.Append(Vec2f(static_cast<float>(p * e1), static_cast<float>(p * e2))) < 0) return false;
  }
  return true;
}

// Step 4: a segment for every table edge between two cut points.
bool CollectSegments(const ClipEdgeTable& table, CapTables& c) {
  for (const int32_t r : c.onPlane) {
    // Every on-plane vertex is in the cut list or collapsed onto an entry of it,
    // so h is never -1.
    const int32_t h = c.capPosition[r];
    const ArenaList<int32_t>& entry = table.vertexEdges[r];
    for (int32_t k = 0; k < entry.num; ++k) {
      const ClipEdge& edge = table.edges[entry[k]];
      const int32_t j = c.capPosition[edge.from == r ? edge.to : edge.from];
      if (j >= 0 && c.segments.Append({std::min(h, j), std::max(h, j)}) < 0) return false;
    }
  }
  return true;
}

// Step 5: degenerate segments out, sorted, duplicates out.
void CleanSegments(ArenaList<IndexPair>& segments) {
  for (int32_t i = 0; i < segments.num;) {
    if (segments[i].from == segments[i].to) {
      segments.RemoveFast(i);
    } else {
      ++i;
    }
  }
  SortSegments(segments);
  int32_t kept = 0;
  for (int32_t i = 0; i < segments.num; ++i) {
    if (kept == 0 || !(segments[i] == segments[kept - 1])) segments[kept++] = segments[i];
  }
  segments.num = kept;
}

bool NearInPlane(const Vec2f& a, const Vec2f& b) {
  const Vec2f d = b - a;
  const float distance = std::sqrt(d.x * d.x + d.y * d.y);
  return distance <= kCapMerge2D;
}

// Records (l, y) for the cap points l > y near y, ascending in l, by the cells.
bool AppendMergesByCells(CapTables& c) {
  CutPointCells filed;
  for (int32_t l = 0; l < c.capPoints.num; ++l) {
    int64_t cell[2];
    const bool placed = CellOf2D(c.capPoints[l], cell);
    if (!(placed ? filed.cells.Insert(l, CellKey(cell[0], cell[1])) : filed.unplaced.Append(l) >= 0)) return false;
  }
  std::vector<int32_t> near;
  for (int32_t y = 0; y < c.capPoints.num; ++y) {
    near.clear();
    const auto consider = [&](int32_t l) {
      if (l > y && NearInPlane(c.capPoints[y], c.capPoints[l])) near.push_back(l);
    };
    int64_t cell[2];
    if (CellOf2D(c.capPoints[y], cell)) {
      for (int64_t dx = -1; dx <= 1; ++dx) {
        for (int64_t dy = -1; dy <= 1; ++dy) filed.cells.ForEachWithKey(CellKey(cell[0] + dx, cell[1] + dy), consider);
      }
      for (const int32_t l : filed.unplaced) consider(l);
    } else {
      for (int32_t l = y + 1; l < c.capPoints.num; ++l) consider(l);
    }
    std::sort(near.begin(), near.end());
    near.erase(std::unique(near.begin(), near.end()), near.end());
    for (const int32_t l : near) {
      if (c.merges2D.Append({l, y}) < 0) return false;
    }
  }
  return true;
}

// The final target and whether it is merged away, per cap point: a record maps
// a higher index to a lower one, so ascending order finds every chain's next
// step resolved already.
bool TableFinalTargets(CapTables& c) {
  if (!c.finalTarget.SetNum(c.capPoints.num) || !c.mergedAway.SetNum(c.capPoints.num)) return false;
  for (int32_t l = 0; l < c.capPoints.num; ++l) {
    c.finalTarget[l] = l;
    c.mergedAway[l] = 0;
  }
  // The first record from each point names its next step.
  for (int32_t r = c.merges2D.num - 1; r >= 0; --r) {
    c.finalTarget[c.merges2D[r].from] = c.merges2D[r].to;
    c.mergedAway[c.merges2D[r].from] = 1;
  }
  for (int32_t l = 0; l < c.capPoints.num; ++l) {
    const int32_t step = c.finalTarget[l];
    if (step != l) c.finalTarget[l] = c.finalTarget[step];
  }
  return true;
}

// Step 7: merge records for cap points at most 0.02 apart, chains resolved.
bool MergeClosePoints(CapTables& c) {
  if (c.literalScans) {
    for (int32_t y = 0; y < c.capPoints.num; ++y) {
      for (int32_t l = y + 1; l < c.capPoints.num; ++l) {
        if (NearInPlane(c.capPoints[y], c.capPoints[l]) && c.merges2D.Append({l, y}) < 0) return false;
      }
    }
  } else if (!AppendMergesByCells(c)) {
    return false;
  }
  ResolveMergeChains(c.merges2D);
  return c.literalScans || TableFinalTargets(c);
}

// Steps 8 and 9: drop merged points and renumber the segment ends; an end that
// cannot be mapped becomes -1, which the triangulation ignores.
bool CompactAndRemap(CapTables& c) {
  if (!c.keptOf.SetNum(c.capPoints.num)) return false;
  for (int32_t l = 0; l < c.capPoints.num; ++l) {
    c.keptOf[l] = -1;
    if (c.literalScans ? IsSource(c.merges2D, l) : c.mergedAway[l] != 0) continue;
    c.keptOf[l] = c.keptMap.num;
    if (c.keptPoints.Append(c.capPoints[l]) < 0 || c.keptMap.Append(l) < 0) return false;
  }
  // keptOf answers what a search of keptMap (each cap point once) would.
  for (const IndexPair& s : c.segments) {
    if (c.flatSegments.Append(c.keptOf[FinalCapPoint(c, s.from)]) < 0) return false;
    if (c.flatSegments.Append(c.keptOf[FinalCapPoint(c, s.to)]) < 0) return false;
  }
  return true;
}

// How the kept triangles run the rim: per pair of cap points (named by the mesh
// vertex standing in for each after the merges), how many more of them run it
// one way than back. Only a triangle with two cap corners runs the rim, and those
// two are joined by one of its sides: on a large mesh the triangles on the
// table's edges of the on-plane points are all it looks at (the literal scan, and
// small meshes: every triangle). The runs are sorted, so the order they are met
// in does not matter.
class RimRuns {
 public:
  RimRuns(const MPointArray& points, const MIntArray& triangleVertices, const MPlane& plane, const CapTables& c,
          const ClipEdgeTable& table) {
    // The sweep is the cheaper way while the mesh has few triangles beyond those
    // around the rim (a small working mesh); both give the same runs.
    size_t edgeUses = 0;
    if (!c.literalScans) {
      for (const int32_t vertex : c.onPlane) edgeUses += static_cast<size_t>(table.vertexEdges[vertex].num);
    }
    if (c.literalScans || triangleVertices.length() / 3u <= 8u * edgeUses) {
      for (unsigned o = 0; o + 2 < triangleVertices.length(); o += 3) Count(points, triangleVertices, plane, c, o);
    } else {
      std::vector<int32_t> candidates;
      for (const int32_t vertex : c.onPlane) {
        for (const int32_t id : table.vertexEdges[vertex]) {
          const ClipEdge& edge = table.edges[id];
          candidates.push_back(edge.face);
          if (edge.twinFace >= 0) candidates.push_back(edge.twinFace);
        }
      }
      std::sort(candidates.begin(), candidates.end());
      candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
      for (const int32_t t : candidates) Count(points, triangleVertices, plane, c, 3u * static_cast<unsigned>(t));
    }
    std::sort(runs_.begin(), runs_.end());
  }
  // Runs from a to b less runs back.
  int32_t Net(int32_t a, int32_t b) const {
    const std::array<int32_t, 3> first = {std::min(a, b), std::max(a, b), INT32_MIN};
    int32_t net = 0;
    for (auto it = std::lower_bound(runs_.begin(), runs_.end(), first);
         it != runs_.end() && (*it)[0] == first[0] && (*it)[1] == first[1]; ++it) {
      net += (*it)[2];
    }
    return a < b ? net : -net;
  }

 private:
  // The runs of the triangle whose corners start at o.
  void Count(const MPointArray& points, const MIntArray& triangleVertices, const MPlane& plane, const CapTables& c,
             unsigned o) {
    int32_t corners[3], capCorners = 0;
    for (unsigned k = 0; k < 3; ++k) {
      const int32_t position = c.capPosition[triangleVertices[o + k]];
      corners[k] = position < 0 ? -1 : c.cut[FinalCapPoint(c, position)];
      capCorners += corners[k] >= 0;
    }
    if (capCorners < 2) return;
    // A triangle with a corner beyond the plane goes with the discard; cap
    // points lie on the kept side.
    for (unsigned k = 0; k < 3; ++k) {
      const MPoint& corner = points[static_cast<unsigned>(triangleVertices[o + k])];
      if (corners[k] < 0 && !IsOnKeptSide(plane.directedDistance(corner))) return;
    }
    for (unsigned k = 0; k < 3; ++k) {
      const int32_t a = corners[k], b = corners[(k + 1) % 3];
      if (a >= 0 && b >= 0 && a != b) runs_.push_back({std::min(a, b), std::max(a, b), a < b ? 1 : -1});
    }
  }

  std::vector<std::array<int32_t, 3>> runs_;  // (lower, higher, +1 when run from lower to higher, else -1)
};

// A rim segment bounds the hole only when the kept triangles run it more often
// one way than the other. Where the merges collapse a part of the rim onto itself
// (a needle of rim points within the merge distances, or a thin triangle lying
// in the plane), its segments come out run once each way: the rim merges glue
// the triangles on both sides together, or the collapsed triangle goes. Such a
// seam is no side of the hole; as a constraint it gets a sliver on its one copy
// or splits the cap with a triangle on one side only, and the fragment stays
// open. Its ends become -1, which the triangulation ignores, and are appended
// to seamEnds.
void DropSeamSegments(const RimRuns& rim, CapTables& c, std::vector<int32_t>& seamEnds) {
  for (int32_t k = 0; k + 1 < c.flatSegments.num; k += 2) {
    int32_t& p = c.flatSegments[k];
    int32_t& q = c.flatSegments[k + 1];
    if (p < 0 || q < 0 || p == q || rim.Net(c.cut[c.keptMap[p]], c.cut[c.keptMap[q]]) != 0) continue;
    seamEnds.push_back(p);
    seamEnds.push_back(q);
    p = q = -1;
  }
}

// Whether p lies on a usable segment as the constraint walk sees it (a point
// there breaks the constraint in two).
bool OnASegment(const ArenaList<int32_t>& flatSegments, const ArenaList<Vec2f>& points, const Vec2f& p) {
  for (int32_t k = 0; k + 1 < flatSegments.num; k += 2) {
    const int32_t a = flatSegments[k], b = flatSegments[k + 1];
    if (a < 0 || b < 0 || a == b) continue;
    if (PointOnSegment(points[a], points[b], p, kConstraintWalkTolerance).onSegment) return true;
  }
  return false;
}

// A kept point that ended seams only is the tip of a needle of the rim: the
// triangles at it close on themselves along the seam. Reaching into the hole (or
// lying along a rim segment, which it would break), it gets cap triangles on both
// sides of the seam, which then has four: it is taken out of the kept points. A
// tip clearly outside the loops stays, the vote drops the triangles around it.
void LeaveOutSeamTips(const std::vector<int32_t>& seamEnds, CapTables& c) {
  if (seamEnds.empty()) return;
  std::vector<char> tip(static_cast<size_t>(c.keptPoints.num), 0);
  for (const int32_t p : seamEnds) tip[static_cast<size_t>(p)] = 1;
  for (const int32_t p : c.flatSegments) {
    if (p >= 0) tip[static_cast<size_t>(p)] = 0;
  }
  Bounds2f box;
  for (const Vec2f& p : c.keptPoints) box.Add(p);
  const float rayLength = std::hypot(box.max.x - box.min.x, box.max.y - box.min.y);
  for (int32_t p = 0; p < c.keptPoints.num; ++p) {
    if (!tip[static_cast<size_t>(p)]) continue;
    const Vec2f& point = c.keptPoints[p];
    if (IsOutsideByRays(point, rayLength, c.flatSegments, c.keptPoints) &&
        !OnASegment(c.flatSegments, c.keptPoints, point)) {
      tip[static_cast<size_t>(p)] = 0;
    }
  }
  std::vector<int32_t> renumbered(static_cast<size_t>(c.keptPoints.num), -1);
  int32_t kept = 0;
  for (int32_t p = 0; p < c.keptPoints.num; ++p) {
    if (tip[static_cast<size_t>(p)]) continue;
    renumbered[static_cast<size_t>(p)] = kept;
    c.keptPoints[kept] = c.keptPoints[p];
    c.keptMap[kept++] = c.keptMap[p];
  }
  c.keptPoints.num = c.keptMap.num = kept;
  for (int32_t& p : c.flatSegments) {
    if (p >= 0) p = renumbered[static_cast<size_t>(p)];
  }
  for (int32_t& p : c.keptOf) {
    if (p >= 0) p = renumbered[static_cast<size_t>(p)];
  }
}

// The 2D merge can join two rim segments into one (a thin quad of the rim whose
// two near corners merge). The triangulation's parity vote counts every copy,
// and two copies cancel: the triangles along the segment are voted outside and
// the cap misses them. Later copies become -1.
void DropRepeatedSegments(ArenaList<int32_t>& flatSegments) {
  std::vector<std::pair<int32_t, int32_t>> seen;
  for (int32_t k = 0; k + 1 < flatSegments.num; k += 2) {
    int32_t& p = flatSegments[k];
    int32_t& q = flatSegments[k + 1];
    if (p < 0 || q < 0 || p == q) continue;
    const std::pair<int32_t, int32_t> ends = {std::min(p, q), std::max(p, q)};
    const auto at = std::lower_bound(seen.begin(), seen.end(), ends);
    if (at != seen.end() && *at == ends) {
      p = q = -1;
    } else {
      seen.insert(at, ends);
    }
  }
}

// A cap triangle must run each of its rim sides against the kept triangles
// there. Where the 2D merge pulls a rim point onto one of two points it lies
// near (that are not near each other), the rim can fold over itself and leave a
// small loop that the mesh runs the way a cap triangle would: the vote counts
// the loop as inside, and a cap triangle in it doubles every side. Such
// triangles are dropped; the sealing closes the flat hole the loop leaves.
void DropWrongSideTriangles(const RimRuns& rim, CapTables& c) {
  int32_t kept = 0;
  for (int32_t t = 0; t + 2 < c.triangles.num; t += 3) {
    bool wrongSide = false;
    for (int32_t k = 0; k < 3 && !wrongSide; ++k) {
      wrongSide = rim.Net(c.cut[c.keptMap[c.triangles[t + k]]], c.cut[c.keptMap[c.triangles[t + (k + 1) % 3]]]) > 0;
    }
    if (wrongSide) continue;
    for (int32_t k = 0; k < 3; ++k) c.triangles[kept++] = c.triangles[t + k];
  }
  c.triangles.num = kept;
}

// The cap stands each on-plane vertex in for the cap point it collapsed onto (in
// space, then in the plane); the mesh beside the cap must do the same, or a small
// hole opens at every merged vertex whose weld target differs from the cap's (the
// weld picks the lowest index within 0.02 in space, which may be another vertex).
// The merges are applied to the whole mesh with the weld's rule.
bool MergeRimVertices(MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags, CapTables& c) {
  ArenaList<IndexPair> merges(kWeldPairGranularity);
  for (const int32_t vertex : c.onPlane) {
    const int32_t representative = c.cut[FinalCapPoint(c, c.capPosition[vertex])];
    if (representative != vertex && merges.Append({vertex, representative}) < 0) return false;
  }
  ApplyMergePairsAndRemoveFins(merges, triangleVertices, capFlags, c.literalScans);
  return true;
}

}  // namespace

bool AssembleCap(const MPointArray& points, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags,
                 const MPlane& plane, const ClipEdgeTable& table, bool literalScans) {
  CapTables c;
  c.literalScans = literalScans;
  if (!CollectCutPoints(points, triangleVertices, plane, table, c)) return false;
  // Two cut points or fewer make no cap, but when the 3D merge collapsed more
  // rim vertices into them the rim is a needle whose sides those merges join:
  // the mesh must merge them as well, or the weld merges them by its own rule
  // (the lowest index within 0.02, which may lie off the plane) and leaves a hole.
  if (c.cut.num <= 2) return MergeRimVertices(triangleVertices, capFlags, c);
  if (!ProjectCutPoints(points, plane, c) || !CollectSegments(table, c)) return false;
  CleanSegments(c.segments);
  if (!MergeClosePoints(c) || !CompactAndRemap(c)) return false;
  const RimRuns rim(points, triangleVertices, plane, c, table);
  std::vector<int32_t> seamEnds;
  DropSeamSegments(rim, c, seamEnds);
  // Repeated segments out first: the tips' vote would count every copy.
  DropRepeatedSegments(c.flatSegments);
  LeaveOutSeamTips(seamEnds, c);

  const int64_t failedBefore = ScratchArena::FailedAllocations();
  TriangulateCap(c.keptPoints, c.flatSegments, c.triangles, literalScans);
  if (ScratchArena::FailedAllocations() != failedBefore) return false;
  DropWrongSideTriangles(rim, c);
  // Markers first: when one cannot be stored, no triangle has been appended yet.
  for (int32_t t = 0; t + 2 < c.triangles.num; t += 3) {
    if (capFlags.Append(1) < 0) return false;
  }
  for (const int32_t t : c.triangles) triangleVertices.append(c.cut[c.keptMap[t]]);
  return MergeRimVertices(triangleVertices, capFlags, c);
}
