#include "cap/PlanarTriangulation.h"

#include <cfloat>
#include <cmath>

#include "cap/PlanarPredicates.h"

namespace {

bool Joins(const PlanarEdge& edge, int32_t p, int32_t q) {
  return (edge.from == p && edge.to == q) || (edge.from == q && edge.to == p);
}

uint32_t PairHash(int32_t p, int32_t q) {
  const uint32_t lo = static_cast<uint32_t>(p < q ? p : q);
  const uint32_t hi = static_cast<uint32_t>(p < q ? q : p);
  uint32_t h = lo * 0x9E3779B1u ^ (hi + 0x7F4A7C15u + (lo << 6) + (lo >> 2));
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

}  // namespace

void PlanarTriangulation::SizeFor(int32_t pointCount) {
  if (pointCount < 1) return;
  // A triangulation of m points in a triangle has 2m + 1 triangles and 3m + 3
  // sides; constraint insertion keeps the records it replaces, and flips need a
  // few spare slots at a time.
  const int32_t m = pointCount + 3;
  points.SetGranularity(m);
  triangles.SetGranularity(2 * m + 16);
  edges.SetGranularity(4 * m + 16);
  // The index at its final size: no table outgrown and filled again.
  if (!literalScans && edgeIndex_.num == 0 && !GrowIndex(8 * m + 32)) outOfStorage = true;
}

int32_t PlanarTriangulation::AppendPoint(const Vec2f& p) {
  const int32_t index = points.Append(p);
  if (index < 0) outOfStorage = true;
  return index;
}

int32_t PlanarTriangulation::AddTriangle(int32_t a, int32_t b, int32_t c) {
  const int32_t unknown[3] = {-1, -1, -1};
  return AddTriangle(a, b, c, unknown);
}

int32_t PlanarTriangulation::AddTriangle(int32_t a, int32_t b, int32_t c, const int32_t (&known)[3]) {
  int32_t slot;
  if (freeTriangles.num > 0) {
    slot = freeTriangles[0];
    freeTriangles.RemoveFast(0);
  } else {
    slot = triangles.Append(PlanarTriangle());
    if (slot < 0) {
      outOfStorage = true;
      return -1;
    }
  }
  PlanarTriangle& triangle = triangles[slot];
  triangle.v[0] = a;
  triangle.v[1] = b;
  triangle.v[2] = c;
  triangle.alive = false;
  triangle.location = TriangleLocation::kUntracked;
  if (vertexTriangles.num > 0) {
    for (int32_t vertex : {a, b, c}) {
      if (vertexTriangles[vertex].Append(slot) < 0) {
        outOfStorage = true;
        return -1;
      }
    }
  }
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t p = triangle.v[k], q = triangle.v[(k + 1) % 3];
    const bool held = !literalScans && known[k] >= 0 && Joins(edges[known[k]], p, q);
    const int32_t record = held ? known[k] : FindEdge(p, q);
    if (record >= 0) {
      PlanarEdge& edge = edges[record];
      const PlanarEdge before = edge;
      int32_t& side = edge.from == p ? edge.left : edge.right;
      if (side >= 0) locationBroken_ = true;
      side = slot;
      triangle.e[k] = edge.from == p ? record + 1 : -(record + 1);
      CountSideChange(before, edge);
    } else {
      const int32_t created = AppendEdge(p, q, slot);
      if (created < 0) return -1;
      triangle.e[k] = created + 1;
      CountSideChange(PlanarEdge(), edges[created]);
    }
  }
  triangle.alive = true;
  if (locationTracked_) ClassifyForLocation(slot);
  return slot;
}

void PlanarTriangulation::DeleteTriangle(int32_t t) {
  PlanarTriangle& triangle = triangles[t];
  if (!triangle.alive) return;
  for (int32_t k = 0; k < 3; ++k) {
    PlanarEdge& edge = edges[EdgeRecordOf(triangle.e[k])];
    const PlanarEdge before = edge;
    if (triangle.e[k] < 0) {
      edge.right = -1;
    } else {
      edge.left = -1;
    }
    CountSideChange(before, edge);
  }
  if (locationTracked_) ForgetForLocation(t);
  if (vertexTriangles.num > 0) {
    // Only the lists of its own points can hold the slot; a repeated point is
    // visited once so that each list loses exactly one entry.
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t vertex = triangle.v[k];
      if ((k > 0 && vertex == triangle.v[0]) || (k == 2 && vertex == triangle.v[1])) continue;
      vertexTriangles[vertex].Remove(t);
    }
  }
  triangle.alive = false;
  // A slot the free list cannot take is simply never reused; the failure is
  // recorded and ends the cap.
  if (freeTriangles.Append(t) < 0) outOfStorage = true;
}

int32_t PlanarTriangulation::FindEdge(int32_t p, int32_t q) const {
  if (!literalScans) return IndexedFind(p, q);
  for (int32_t i = 0; i < edges.num; ++i) {
    if (Joins(edges[i], p, q)) return i;
  }
  return -1;
}

int32_t PlanarTriangulation::SharedEdge(int32_t t1, int32_t t2) const {
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t record = EdgeRecordOf(triangles[t1].e[k]);
    if (EdgeSlot(t2, record) >= 0) return record;
  }
  return -1;
}

int32_t PlanarTriangulation::LocateTriangleByScan(const Vec2f& p) const {
  for (int32_t t = 0; t < triangles.num; ++t) {
    const PlanarTriangle& triangle = triangles[t];
    if (triangle.alive && TriangleHoldsPoint(points[triangle.v[0]], points[triangle.v[1]], points[triangle.v[2]], p)) {
      return t;
    }
  }
  return -1;
}

int32_t PlanarTriangulation::LocateTriangle(const Vec2f& p) {
  if (!LocationUsable()) {
    if (locationTracked_) ++locationScans;
    return LocateTriangleByScan(p);
  }
  const int32_t start = WalkTo(p);
  const int32_t found = start >= 0 ? LowestHolderNear(p, start) : -1;
  if (found >= 0) return found;
  ++locationScans;
  return LocateTriangleByScan(p);
}

bool PlanarTriangulation::TrackLocation(double radius) {
  locationTracked_ = false;
  if (literalScans || !(radius > 0.0) || !std::isfinite(radius)) return false;
  int32_t only = -1;
  for (int32_t t = 0; t < triangles.num; ++t) {
    if (!triangles[t].alive) continue;
    if (only >= 0) return false;
    only = t;
  }
  if (only < 0) return false;
  const PlanarTriangle& first = triangles[only];
  int32_t halfOpen = 0;
  for (const PlanarEdge& edge : edges) {
    if ((edge.left >= 0 && edge.left != only) || (edge.right >= 0 && edge.right != only)) return false;
    halfOpen += (edge.left >= 0) != (edge.right >= 0) ? 1 : 0;
  }
  if (halfOpen != 3 || EdgeRecordOf(first.e[0]) == EdgeRecordOf(first.e[1]) ||
      EdgeRecordOf(first.e[1]) == EdgeRecordOf(first.e[2]) || EdgeRecordOf(first.e[0]) == EdgeRecordOf(first.e[2])) {
    return false;
  }
  locationTracked_ = true;
  locationBroken_ = false;
  locationRadius_ = radius;
  uncertainTriangles_ = 0;
  halfOpenRecords_ = halfOpen;
  for (int32_t k = 0; k < 3; ++k) frame_[k] = first.e[k];
  wideTriangles_.num = 0;
  ClassifyForLocation(only);
  if (uncertainTriangles_ > 0) locationTracked_ = false;
  return locationTracked_;
}

void PlanarTriangulation::ClassifyForLocation(int32_t t) {
  PlanarTriangle& triangle = triangles[t];
  const HoldingClass margin =
      ClassifyHoldingMargin(points[triangle.v[0]], points[triangle.v[1]], points[triangle.v[2]], locationRadius_);
  if (!margin.counterClockwise) {
    triangle.location = TriangleLocation::kUncertain;
    ++uncertainTriangles_;
  } else if (margin.withinRadius) {
    triangle.location = TriangleLocation::kNarrow;
  } else {
    triangle.location = TriangleLocation::kWide;
    if (wideTriangles_.Append(t) < 0) {
      outOfStorage = true;
      locationBroken_ = true;
    }
  }
  lastAdded_ = t;
}

void PlanarTriangulation::ForgetForLocation(int32_t t) {
  PlanarTriangle& triangle = triangles[t];
  if (triangle.location == TriangleLocation::kUncertain) --uncertainTriangles_;
  if (triangle.location == TriangleLocation::kWide) wideTriangles_.Remove(t);
  triangle.location = TriangleLocation::kUntracked;
}

// The tiling argument of TrackLocation holds: every alive triangle certainly
// counter-clockwise, each record with at most one triangle per side, and the
// boundary (records with a triangle on one side) exactly the first triangle's
// sides with the inside where it was.
bool PlanarTriangulation::LocationUsable() const {
  if (!locationTracked_ || locationBroken_ || uncertainTriangles_ > 0 || halfOpenRecords_ != 3) return false;
  for (const int32_t reference : frame_) {
    const PlanarEdge& edge = edges[EdgeRecordOf(reference)];
    const int32_t inside = reference > 0 ? edge.left : edge.right;
    const int32_t outside = reference > 0 ? edge.right : edge.left;
    if (inside < 0 || outside >= 0) return false;
  }
  return true;
}

// From the last triangle made towards p, across a side p lies beyond (the first
// from a pseudo-random start, so that the walk cannot circle forever in a
// triangulation that is not Delaunay), to a triangle within the radius that holds
// p. -1 when the walk leaves the store, runs too long or ends elsewhere.
int32_t PlanarTriangulation::WalkTo(const Vec2f& p) {
  int32_t t = lastAdded_;
  if (t < 0 || t >= triangles.num || !triangles[t].alive) return -1;
  for (int32_t steps = 0; steps <= triangles.num; ++steps) {
    const PlanarTriangle& triangle = triangles[t];
    const Vec2f& a = points[triangle.v[0]];
    const Vec2f& b = points[triangle.v[1]];
    const Vec2f& c = points[triangle.v[2]];
    // Side k runs from v[k] to v[k + 1]; p is beyond it when it lies to its right.
    // The holding test takes the same orientations.
    const float beyond[3] = {Orient2D(p, a, b), Orient2D(p, b, c), Orient2D(p, c, a)};
    if (TriangleHoldsPoint(Orient2D(a, b, c), beyond)) return triangle.location == TriangleLocation::kNarrow ? t : -1;
    walkState_ ^= walkState_ << 13;
    walkState_ ^= walkState_ >> 17;
    walkState_ ^= walkState_ << 5;
    const int32_t first = static_cast<int32_t>(walkState_ % 3u);
    int32_t side = -1;
    for (int32_t i = 0; i < 3 && side < 0; ++i) {
      if (beyond[(first + i) % 3] < 0.0f) side = (first + i) % 3;
    }
    if (side < 0) return -1;
    t = NeighbourAcross(t, side);
    if (t < 0) return -1;
  }
  return -1;
}

// The lowest slot holding p among the triangles that may lie within the radius
// of p, reached through sides from `start` (one of them), and the wide ones.
// -1 when the neighbourhood is too crowded to be worth searching or on storage
// failure.
int32_t PlanarTriangulation::LowestHolderNear(const Vec2f& p, int32_t start) {
  constexpr int32_t kMostNearby = 64;
  nearby_.num = 0;
  pending_.num = 0;
  if (nearby_.Append(start) < 0 || pending_.Append(start) < 0) {
    outOfStorage = true;
    return -1;
  }
  int32_t lowest = start;
  while (pending_.num > 0) {
    const int32_t t = pending_[--pending_.num];
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t n = NeighbourAcross(t, k);
      if (n < 0 || nearby_.FindIndex(n) >= 0) continue;
      const PlanarTriangle& triangle = triangles[n];
      const Vec2f& a = points[triangle.v[0]];
      const Vec2f& b = points[triangle.v[1]];
      const Vec2f& c = points[triangle.v[2]];
      if (!MayLieWithin(a, b, c, p, locationRadius_)) continue;
      if (nearby_.num >= kMostNearby) return -1;
      if (nearby_.Append(n) < 0 || pending_.Append(n) < 0) {
        outOfStorage = true;
        return -1;
      }
      if (n < lowest && TriangleHoldsPoint(a, b, c, p)) lowest = n;
    }
  }
  for (const int32_t t : wideTriangles_) {
    const PlanarTriangle& triangle = triangles[t];
    if (t < lowest && TriangleHoldsPoint(points[triangle.v[0]], points[triangle.v[1]], points[triangle.v[2]], p)) {
      lowest = t;
    }
  }
  return lowest;
}

int32_t PlanarTriangulation::EdgeUnderPoint(const Vec2f& p, int32_t t, int32_t farPoints, float reach) const {
  int32_t best = -1;
  float bestDistance = FLT_MAX;
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t record = EdgeRecordOf(triangles[t].e[k]);
    const PlanarEdge& edge = edges[record];
    const bool farFrom = edge.from < farPoints, farTo = edge.to < farPoints;
    if (farFrom && farTo) continue;
    Vec2f from = points[edge.from], to = points[edge.to];
    if (farFrom || farTo) {
      const Vec2f& near = farFrom ? to : from;
      const Vec2f& far = farFrom ? from : to;
      const double dx = static_cast<double>(far.x) - near.x, dy = static_cast<double>(far.y) - near.y;
      const double scale = reach / std::sqrt(dx * dx + dy * dy);
      if (scale < 1.0) {
        const Vec2f clipped(static_cast<float>(near.x + dx * scale), static_cast<float>(near.y + dy * scale));
        (farFrom ? from : to) = clipped;
      }
    }
    if (!MayLieOnSegment(from, to, p, kSplitOnSideTolerance)) continue;
    const PointOnSegmentResult on = PointOnSegment(from, to, p, kSplitOnSideTolerance);
    if (on.onSegment && on.distance < bestDistance) {
      best = record;
      bestDistance = on.distance;
    }
  }
  return best;
}

bool PlanarTriangulation::BuildVertexTriangles() {
  if (triangles.num == 0) return false;
  if (!vertexTriangles.SetNum(points.num)) {
    outOfStorage = true;
    return false;
  }
  for (int32_t i = 0; i < points.num; ++i) vertexTriangles[i] = ArenaList<int32_t>(16);
  for (int32_t t = 0; t < triangles.num; ++t) {
    const PlanarTriangle& triangle = triangles[t];
    if (!triangle.alive) continue;
    for (int32_t vertex : triangle.v) {
      if (vertexTriangles[vertex].Append(t) < 0) {
        outOfStorage = true;
        return false;
      }
    }
  }
  return true;
}

int32_t PlanarTriangulation::AppendEdge(int32_t from, int32_t to, int32_t left) {
  PlanarEdge edge;
  edge.from = from;
  edge.to = to;
  edge.left = left;
  const int32_t record = edges.Append(edge);
  if (record < 0 || (!literalScans && !IndexInsert(record))) {
    outOfStorage = true;
    return -1;
  }
  return record;
}

int32_t PlanarTriangulation::IndexedFind(int32_t p, int32_t q) const {
  if (edgeIndex_.num == 0) return -1;
  const uint32_t mask = static_cast<uint32_t>(edgeIndex_.num - 1);
  for (uint32_t bucket = PairHash(p + indexOffset_, q + indexOffset_) & mask;; bucket = (bucket + 1) & mask) {
    const int32_t record = edgeIndex_[static_cast<int32_t>(bucket)];
    if (record < 0) return -1;
    if (Joins(edges[record], p, q)) return record;
  }
}

bool PlanarTriangulation::IndexInsert(int32_t record) {
  if (2 * edges.num > edgeIndex_.num) return GrowIndex(4 * edges.num);
  PlaceInIndex(record);
  return true;
}

void PlanarTriangulation::PlaceInIndex(int32_t record) {
  const uint32_t mask = static_cast<uint32_t>(edgeIndex_.num - 1);
  const PlanarEdge& edge = edges[record];
  uint32_t bucket = PairHash(edge.from + indexOffset_, edge.to + indexOffset_) & mask;
  while (edgeIndex_[static_cast<int32_t>(bucket)] >= 0) bucket = (bucket + 1) & mask;
  edgeIndex_[static_cast<int32_t>(bucket)] = record;
}

// Replaces the table by one of at least `minimumBuckets` (a power of two, 64 or
// more) holding every record; the old table is abandoned in the arena.
bool PlanarTriangulation::GrowIndex(int32_t minimumBuckets) {
  int32_t buckets = 64;
  while (buckets < minimumBuckets) buckets *= 2;
  ArenaList<int32_t> fresh(16);
  if (!fresh.SetNum(buckets)) return false;
  for (int32_t i = 0; i < buckets; ++i) fresh[i] = -1;
  edgeIndex_.Swap(fresh);
  for (int32_t record = 0; record < edges.num; ++record) PlaceInIndex(record);
  return true;
}

void PlanarTriangulation::LowerRecordEnds(int32_t by) {
  for (PlanarEdge& edge : edges) {
    edge.from -= by;
    edge.to -= by;
  }
  // Every record stays in its bucket: the hash sees the ends it was filed under.
  indexOffset_ += by;
}
