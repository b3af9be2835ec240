// Builds the clipper's edge table and splits crossing edges in it.
//
// References into arena lists are never held across an append: a list that
// grows moves to a new block, so records and entries are always addressed by
// index.
#include "fracture/ClipEdgeTable.h"

#include <cmath>

#include "fracture/Tolerances.h"

namespace {

constexpr int32_t kSplitPointEntryGranularity = 32;

int32_t Corner(const MIntArray& triangleVertices, int32_t triangle, int32_t slot) {
  return triangleVertices[static_cast<unsigned>(3 * triangle + slot)];
}

// The slot m at which the triangle runs from -> to, or -1.
int32_t SlotRunning(const MIntArray& triangleVertices, int32_t triangle, int32_t from, int32_t to) {
  for (int32_t m = 0; m < 3; ++m) {
    if (Corner(triangleVertices, triangle, m) == from && Corner(triangleVertices, triangle, (m + 1) % 3) == to) {
      return m;
    }
  }
  return -1;
}

int32_t AppendTriangle(MIntArray& triangleVertices, int32_t a, int32_t b, int32_t c) {
  const int32_t index = static_cast<int32_t>(triangleVertices.length() / 3);
  triangleVertices.append(a);
  triangleVertices.append(b);
  triangleVertices.append(c);
  return index;
}

bool AddEdge(ClipEdgeTable& table, const ClipEdge& edge, int32_t firstEnd, int32_t secondEnd) {
  const int32_t id = table.edges.Append(edge);
  return id >= 0 && table.vertexEdges.AppendTo(firstEnd, id) && table.vertexEdges.AppendTo(secondEnd, id);
}

// In the entry of `corner`, the first edge that is (corner -> other, face old)
// gets face fresh, or else the first that is (other -> corner, twinFace old)
// gets twinFace fresh; one scan, whichever comes first.
void RetargetSide(ClipEdgeTable& table, int32_t corner, int32_t other, int32_t oldFace, int32_t freshFace) {
  const ArenaList<int32_t>& entry = table.vertexEdges[corner];
  for (int32_t k = 0; k < entry.num; ++k) {
    ClipEdge& edge = table.edges[entry[k]];
    if (edge.from == corner && edge.to == other && edge.face == oldFace) {
      edge.face = freshFace;
      return;
    }
    if (edge.from == other && edge.to == corner && edge.twinFace == oldFace) {
      edge.twinFace = freshFace;
      return;
    }
  }
}

// Splits table edge e = {A, B, F, G} at the new point p.
bool SplitTableEdge(int32_t e, int32_t p, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags,
                    ClipEdgeTable& table) {
  const int32_t a = table.edges[e].from;
  const int32_t b = table.edges[e].to;
  const int32_t f = table.edges[e].face;
  const int32_t g = table.edges[e].twinFace;

  table.edges[e].to = p;
  table.vertexEdges[b].Remove(e);
  if (table.vertexEdges[p].Append(e) < 0) return false;

  // A triangle the table names but that no longer runs along the edge ends the split.
  const int32_t mf = SlotRunning(triangleVertices, f, a, b);
  if (mf < 0) return true;
  const int32_t x = Corner(triangleVertices, f, (mf + 2) % 3);
  triangleVertices[static_cast<unsigned>(3 * f + (mf + 1) % 3)] = p;
  const int32_t n1 = AppendTriangle(triangleVertices, b, x, p);
  const uint8_t markerF = capFlags[f];
  if (capFlags.Append(markerF) < 0) return false;
  RetargetSide(table, b, x, f, n1);
  if (!AddEdge(table, {p, b, n1, g}, p, b)) return false;
  if (!AddEdge(table, {x, p, n1, f}, x, p)) return false;

  if (g == -1) return true;
  const int32_t mg = SlotRunning(triangleVertices, g, b, a);
  if (mg < 0) return true;
  const int32_t y = Corner(triangleVertices, g, (mg + 2) % 3);
  triangleVertices[static_cast<unsigned>(3 * g + (mg + 1) % 3)] = p;
  const int32_t n2 = AppendTriangle(triangleVertices, p, a, y);
  const uint8_t markerG = capFlags[g];
  if (capFlags.Append(markerG) < 0) return false;
  RetargetSide(table, a, y, g, n2);
  table.edges[e].twinFace = n2;
  return AddEdge(table, {y, p, n2, g}, y, p);
}

}  // namespace

bool BuildClipEdgeTable(const MIntArray& triangleVertices, int32_t pointCount, ClipEdgeTable& table,
                        MarkedPoints* marked) {
  const int32_t triangles = static_cast<int32_t>(triangleVertices.length() / 3);
  const uint8_t* listed = marked ? marked->listed.data() : nullptr;
  const auto hasList = [&](int32_t point) { return listed == nullptr || listed[point] != 0; };
  const auto record = [&](int32_t t) {
    for (int32_t i = 0; i < 3; ++i) {
      const int32_t m = Corner(triangleVertices, t, i);
      const int32_t n = Corner(triangleVertices, t, (i + 1) % 3);
      if (!hasList(m) && !hasList(n)) continue;
      // The reverse run of an edge already seen with no triangle on its other
      // side, looked for in n's list. The records joining n and m stand in the
      // same order in the lists of both, so the first one found is the same in
      // either: the table of marked points reads the shorter, or m's when n has
      // none.
      int32_t twin = -1;
      const ArenaList<int32_t>* entry = hasList(n) ? &table.vertexEdges[n] : nullptr;
      if (entry == nullptr || (marked != nullptr && hasList(m) && table.vertexEdges[m].num < entry->num)) {
        entry = &table.vertexEdges[m];
      }
      for (const int32_t id : *entry) {
        const ClipEdge& edge = table.edges[id];
        if (edge.from == n && edge.to == m && edge.twinFace == -1) {
          twin = id;
          break;
        }
      }
      if (twin >= 0) {
        table.edges[twin].twinFace = t;
      } else if (!AddEdge(table, {m, n, t, -1}, m, n)) {
        return false;
      }
    }
    return true;
  };

  if (marked == nullptr) {
    const int64_t reserve = (3 * static_cast<int64_t>(triangles) + 511) / 512 * 512;
    if (reserve > INT32_MAX || !table.edges.Resize(static_cast<int32_t>(reserve))) return false;
    if (!table.vertexEdges.lists.SetNum(pointCount)) return false;
    for (int32_t t = 0; t < triangles; ++t) {
      if (!record(t)) return false;
    }
    return true;
  }

  std::vector<int32_t>& touching = marked->touching;
  touching.clear();
  for (int32_t t = 0; t < triangles; ++t) {
    const int* corner = &triangleVertices[3 * static_cast<unsigned>(t)];
    if ((listed[corner[0]] | listed[corner[1]] | listed[corner[2]]) != 0) touching.push_back(t);
  }
  // A split adds at most three records for every table edge it divides, and
  // (but on non-manifold edges) divides one.
  const int64_t edges = 3 * static_cast<int64_t>(touching.size()) + 3 * static_cast<int64_t>(marked->splitsAtMost);
  const int64_t reserve = (edges + 511) / 512 * 512;
  const int64_t lists = static_cast<int64_t>(marked->count) + marked->splitsAtMost;
  if (reserve > INT32_MAX || lists > INT32_MAX || !table.edges.Resize(static_cast<int32_t>(reserve))) return false;
  if (!table.vertexEdges.lists.Resize(static_cast<int32_t>(lists)) || !table.vertexEdges.lists.SetNum(marked->count)) {
    return false;
  }
  table.vertexEdges.marked = marked;
  table.vertexEdges.markablePoints = pointCount;
  table.vertexEdges.firstSplitSlot = marked->count;
  for (const int32_t t : touching) {
    if (!record(t)) return false;
  }
  return true;
}

bool SplitEdge(int32_t a, int32_t b, double deltaA, double deltaB, MPointArray& points, MIntArray& triangleVertices,
               ArenaList<uint8_t>& capFlags, ClipEdgeTable& table) {
  const double t = std::fabs(deltaA) / (std::fabs(deltaA) + std::fabs(deltaB));
  const MPoint pa = points[static_cast<unsigned>(a)];
  const MPoint pb = points[static_cast<unsigned>(b)];
  points.append(pa + (pb - pa) * t);
  const int32_t p = static_cast<int32_t>(points.length()) - 1;
  if (table.vertexEdges.lists.Append(ArenaList<int32_t>(kSplitPointEntryGranularity)) != table.vertexEdges.SlotOf(p)) {
    return false;
  }
  // The count is read afresh each step. A split removes the edge from b's entry
  // (from a's too when it is stored as b -> a, which moves a's last id into the
  // current slot; that id is then not revisited, as in the reference walk).
  for (int32_t k = 0; k < table.vertexEdges[a].num; ++k) {
    const int32_t e = table.vertexEdges[a][k];
    const ClipEdge edge = table.edges[e];
    const bool joinsAB = (edge.from == a && edge.to == b) || (edge.from == b && edge.to == a);
    if (joinsAB && !SplitTableEdge(e, p, triangleVertices, capFlags, table)) return false;
  }
  return true;
}

bool SplitCrossingEdges(int32_t j, MPointArray& points, MIntArray& triangleVertices, ArenaList<uint8_t>& capFlags,
                        const MPlane& plane, ClipEdgeTable& table) {
  int32_t corners[3];
  double deltas[3];
  for (int32_t i = 0; i < 3; ++i) {
    corners[i] = Corner(triangleVertices, j, i);
    deltas[i] = plane.directedDistance(points[static_cast<unsigned>(corners[i])]);
  }
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t next = (i + 1) % 3;
    if (!fracture_tolerance::EdgeCrossesPlane(deltas[i], deltas[next])) continue;
    if (!SplitEdge(corners[i], corners[next], deltas[i], deltas[next], points, triangleVertices, capFlags, table)) {
      return false;
    }
  }
  return true;
}
