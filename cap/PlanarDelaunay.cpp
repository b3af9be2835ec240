#include "cap/PlanarDelaunay.h"

#include <cmath>

#include "cap/PlanarPredicates.h"
#include "core/Bounds.h"
#include "core/Constants.h"

namespace {

constexpr int32_t kCornerCount = 3;

bool IsCorner(int32_t vertex) { return vertex < kCornerCount; }

bool AppendSuperTriangle(const ArenaList<Vec2f>& input, PlanarTriangulation& store) {
  Bounds2f box;
  for (const Vec2f& p : input) box.Add(p);
  const Vec2f centre((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f);
  const float dx = box.max.x - centre.x, dy = box.max.y - centre.y;
  const double radius = SuperTriangleRadius(std::sqrt(dx * dx + dy * dy));
  for (int32_t degrees : {0, 120, 240}) {
    const double angle = degrees * static_cast<double>(kDegreesToRadians);
    const Vec2f corner(static_cast<float>(centre.x + radius * std::cos(angle)),
                       static_cast<float>(centre.y + radius * std::sin(angle)));
    if (store.AppendPoint(corner) < 0) return false;
  }
  return store.AddTriangle(0, 1, 2) >= 0;
}

// The record of side k of slot t, -1 when t is -1 (a failed addition).
int32_t SideRecord(const PlanarTriangulation& store, int32_t t, int32_t k) {
  return t >= 0 ? EdgeRecordOf(store.triangles[t].e[k]) : -1;
}

// The work stack of the flip loop never holds a slot twice.
void Push(ArenaList<int32_t>& stack, int32_t slot, PlanarTriangulation& store) {
  if (slot >= 0 && stack.FindIndex(slot) < 0 && stack.Append(slot) < 0) store.outOfStorage = true;
}

// Flips until the stack is empty. A triangle that flips is replaced by the two new
// ones without looking at its remaining sides.
void RestoreDelaunay(ArenaList<int32_t>& stack, PlanarTriangulation& store) {
  while (stack.num > 0 && !store.outOfStorage) {
    const int32_t t = stack[stack.num - 1];
    --stack.num;
    if (!store.triangles[t].alive) continue;
    const PlanarTriangle triangle = store.triangles[t];
    const Vec2f a = store.points[triangle.v[0]], b = store.points[triangle.v[1]], c = store.points[triangle.v[2]];
    const bool counterClockwise = Orient2D(a, b, c) > 0.0f;
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t n = store.NeighbourAcross(t, k);
      if (n < 0 || !store.triangles[n].alive) continue;
      const int32_t q = store.OppositeVertex(n, store.EdgeSlot(n, EdgeRecordOf(triangle.e[k])));
      if (!InCircleCertainlyAbove(a, b, c, store.points[q], kFlipInCircleThreshold, counterClockwise)) continue;
      const PlanarFlip flip = FlipPlanarEdge(store, t, n);
      // A flip that ran out of storage may have left t's sides half relinked.
      if (store.outOfStorage) return;
      if (!flip.flipped) continue;
      Push(stack, flip.first, store);
      Push(stack, flip.second, store);
      break;
    }
  }
}

// Whether splitting the side `record` at p leaves all its pieces counter-clockwise.
// A point within the side tolerance lies up to that far off the side, and where
// the triangle across it is thinner than that (a sliver between nearly collinear
// rim points), the piece of that triangle beside p turns clockwise: a fold the
// flips keep and at which constraint insertion later stops, leaving the rest of
// the cap open.
bool SplitKeepsOrientation(const PlanarTriangulation& store, int32_t record, const Vec2f& p) {
  const PlanarEdge& edge = store.edges[record];
  const ArenaList<Vec2f>& points = store.points;
  // The pieces of the left triangle are (d, f, p) and (d, p, g); the right's (e, g, p) and (f, e, p).
  if (edge.left >= 0) {
    const Vec2f& d = points[store.OppositeVertex(edge.left, store.EdgeSlot(edge.left, record))];
    if (!(Orient2D(d, points[edge.from], p) > 0.0f) || !(Orient2D(d, p, points[edge.to]) > 0.0f)) return false;
  }
  if (edge.right >= 0) {
    const Vec2f& e = points[store.OppositeVertex(edge.right, store.EdgeSlot(edge.right, record))];
    if (!(Orient2D(e, points[edge.to], p) > 0.0f) || !(Orient2D(points[edge.from], e, p) > 0.0f)) return false;
  }
  return true;
}

}  // namespace

float SuperTriangleRadius(float halfDiagonal) {
  const double r = halfDiagonal;
  return static_cast<float>(2.0 * r + 4.0 * r * r / kSuperTriangleClearance);
}

bool BuildPlanarDelaunay(const ArenaList<Vec2f>& input, PlanarTriangulation& store) {
  if (input.num < 3) return false;
  store.SizeFor(input.num);
  if (store.outOfStorage || !AppendSuperTriangle(input, store)) return false;
  if (!InsertPlanarPoints(input, store)) return false;
  return RemoveSuperTriangle(store, input);
}

bool InsertPlanarPoints(const ArenaList<Vec2f>& input, PlanarTriangulation& store) {
  ArenaList<int32_t> stack(16);
  Bounds2f box;
  for (const Vec2f& p : input) box.Add(p);
  const float width = box.max.x - box.min.x, height = box.max.y - box.min.y;
  const float reach = std::sqrt(width * width + height * height);
  // Point location walks (same answers as the scan) within a neighbourhood far
  // below the points' spacing; a store that does not qualify is scanned.
  store.TrackLocation(reach * 0x1p-16);
  for (const Vec2f& p : input) {
    const int32_t t = store.LocateTriangle(p);
    if (t < 0) return false;
    // A side ending at a corner is tested over the box diagonal only: its length,
    // and with it the relative tolerance, grows with the corner distance, while
    // every point lies within one diagonal of the side's input end.
    int32_t record = store.EdgeUnderPoint(p, t, kCornerCount, reach);
    // Off the side by too much for the split, p lies inside t (LocateTriangle).
    if (record >= 0 && !SplitKeepsOrientation(store, record, p)) record = -1;
    if (record < 0) {
      const int32_t l = store.AppendPoint(p);
      if (l < 0) return false;
      const PlanarTriangle around = store.triangles[t];
      store.DeleteTriangle(t);
      // Each piece keeps one side of t; the sides to l are made by the pieces.
      const int32_t first = store.AddTriangle(around.v[0], around.v[1], l, {EdgeRecordOf(around.e[0]), -1, -1});
      const int32_t second = store.AddTriangle(around.v[1], around.v[2], l,
                                               {EdgeRecordOf(around.e[1]), -1, SideRecord(store, first, 1)});
      const int32_t third = store.AddTriangle(around.v[2], around.v[0], l,
                                              {EdgeRecordOf(around.e[2]), SideRecord(store, first, 2),
                                               SideRecord(store, second, 1)});
      Push(stack, first, store);
      Push(stack, second, store);
      Push(stack, third, store);
    } else {
      const PlanarSplit split = SplitPlanarEdge(store, record, p);
      if (!split.pointAdded) return false;
      for (int32_t slot : split.slots) Push(stack, slot, store);
    }
    if (store.outOfStorage) return false;
    RestoreDelaunay(stack, store);
    if (store.outOfStorage) return false;
  }
  return true;
}

PlanarSplit SplitPlanarEdge(PlanarTriangulation& store, int32_t record, const Vec2f& p) {
  PlanarSplit split;
  const PlanarEdge edge = store.edges[record];
  const int32_t a = edge.left, b = edge.right, f = edge.from, g = edge.to;
  const int32_t d = a >= 0 ? store.OppositeVertex(a, store.EdgeSlot(a, record)) : -1;
  const int32_t e = b >= 0 ? store.OppositeVertex(b, store.EdgeSlot(b, record)) : -1;
  // Only the super-triangle's own sides have a triangle on one side; splitting
  // that triangle in two still appends p, which keeps input point k at store
  // index k + 3.
  if (f < 0 || g < 0 || (d < 0 && e < 0)) return split;
  // The outer sides, read before the slots are reused: a's side after f-g runs
  // g-d and the next d-f; b's side after g-f runs f-e and the next e-g.
  int32_t gd = -1, df = -1, fe = -1, eg = -1;
  if (a >= 0) {
    const int32_t k = store.EdgeSlot(a, record);
    gd = SideRecord(store, a, (k + 1) % 3);
    df = SideRecord(store, a, (k + 2) % 3);
  }
  if (b >= 0) {
    const int32_t k = store.EdgeSlot(b, record);
    fe = SideRecord(store, b, (k + 1) % 3);
    eg = SideRecord(store, b, (k + 2) % 3);
  }
  if (a >= 0) store.DeleteTriangle(a);
  if (b >= 0) store.DeleteTriangle(b);
  const int32_t h = store.AppendPoint(p);
  if (h < 0) return split;
  split.pointAdded = true;
  int32_t* slots = split.slots;
  // Pieces (d, f, h), (e, g, h), (d, h, g), (f, e, h): the sides to h come from
  // the pieces made before.
  if (d >= 0) slots[0] = store.AddTriangle(d, f, h, {df, -1, -1});
  if (e >= 0) slots[1] = store.AddTriangle(e, g, h, {eg, -1, -1});
  if (d >= 0) slots[2] = store.AddTriangle(d, h, g, {SideRecord(store, slots[0], 2), SideRecord(store, slots[1], 1), gd});
  if (e >= 0) slots[3] = store.AddTriangle(f, e, h, {fe, SideRecord(store, slots[1], 2), SideRecord(store, slots[0], 1)});
  return split;
}

PlanarFlip FlipPlanarEdge(PlanarTriangulation& store, int32_t t1, int32_t t2) {
  PlanarFlip flip;
  const int32_t record = store.SharedEdge(t1, t2);
  if (record < 0) return flip;
  const int32_t k1 = store.EdgeSlot(t1, record), k2 = store.EdgeSlot(t2, record);
  const int32_t e = store.OppositeVertex(t1, k1);
  const int32_t f = store.OppositeVertex(t2, k2);
  const PlanarEdge& shared = store.edges[record];
  const int32_t g = shared.left == t1 ? shared.from : shared.to;
  const int32_t h = shared.left == t1 ? shared.to : shared.from;
  if (!SegmentsCross(store.points[e], store.points[f], store.points[g], store.points[h])) return flip;
  // t1's side g-h is followed by h-e and e-g, t2's side h-g by g-f and f-h; read
  // before the slots are reused.
  const int32_t he = SideRecord(store, t1, (k1 + 1) % 3), eg = SideRecord(store, t1, (k1 + 2) % 3);
  const int32_t gf = SideRecord(store, t2, (k2 + 1) % 3), fh = SideRecord(store, t2, (k2 + 2) % 3);
  store.DeleteTriangle(t1);
  store.DeleteTriangle(t2);
  flip.first = store.AddTriangle(e, g, f, {eg, gf, -1});
  flip.second = store.AddTriangle(e, f, h, {SideRecord(store, flip.first, 2), fh, he});
  flip.flipped = flip.first >= 0 && flip.second >= 0;
  return flip;
}

bool RemoveSuperTriangle(PlanarTriangulation& store, const ArenaList<Vec2f>& input) {
  store.StopTrackingLocation();
  for (int32_t t = 0; t < store.triangles.num; ++t) {
    const PlanarTriangle& triangle = store.triangles[t];
    if (triangle.alive && (IsCorner(triangle.v[0]) || IsCorner(triangle.v[1]) || IsCorner(triangle.v[2]))) {
      store.DeleteTriangle(t);
    }
  }
  store.freeTriangles.Clear();
  for (int32_t i = 0; i < store.triangles.num;) {
    PlanarTriangle& triangle = store.triangles[i];
    if (triangle.alive) {
      for (int32_t& vertex : triangle.v) vertex -= kCornerCount;
      ++i;
      continue;
    }
    const int32_t last = store.triangles.num - 1;
    if (i != last) store.triangles[i] = store.triangles[last];
    --store.triangles.num;
    if (store.literalScans) {
      for (PlanarEdge& edge : store.edges) {
        if (edge.left == last) edge.left = i;
        if (edge.right == last) edge.right = i;
      }
    } else if (i != last && store.triangles[i].alive) {
      // Records only ever name alive triangles, and an alive triangle is named
      // exactly by its own three records: relinking those is the full scan.
      for (int32_t reference : store.triangles[i].e) {
        PlanarEdge& edge = store.edges[EdgeRecordOf(reference)];
        if (edge.left == last) edge.left = i;
        if (edge.right == last) edge.right = i;
      }
    }
  }
  store.points = input;
  if (store.points.num != input.num) {
    store.outOfStorage = true;
    return false;
  }
  store.LowerRecordEnds(kCornerCount);
  return true;
}
