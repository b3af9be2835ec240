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

int32_t PlanarTriangulation::AppendPoint(const Vec2f& p) {
  const int32_t index = points.Append(p);
  if (index < 0) outOfStorage = true;
  return index;
}

int32_t PlanarTriangulation::AddTriangle(int32_t a, int32_t b, int32_t c) {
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
    const int32_t record = FindEdge(p, q);
    if (record >= 0) {
      PlanarEdge& edge = edges[record];
      if (edge.from == p) {
        edge.left = slot;
        triangle.e[k] = record + 1;
      } else {
        edge.right = slot;
        triangle.e[k] = -(record + 1);
      }
    } else {
      const int32_t created = AppendEdge(p, q, slot);
      if (created < 0) return -1;
      triangle.e[k] = created + 1;
    }
  }
  triangle.alive = true;
  return slot;
}

void PlanarTriangulation::DeleteTriangle(int32_t t) {
  PlanarTriangle& triangle = triangles[t];
  if (!triangle.alive) return;
  for (int32_t k = 0; k < 3; ++k) {
    PlanarEdge& edge = edges[EdgeRecordOf(triangle.e[k])];
    if (triangle.e[k] < 0) {
      edge.right = -1;
    } else {
      edge.left = -1;
    }
  }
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

int32_t PlanarTriangulation::NeighbourAcross(int32_t t, int32_t k) const {
  const int32_t reference = triangles[t].e[k];
  const PlanarEdge& edge = edges[EdgeRecordOf(reference)];
  return reference < 0 ? edge.left : edge.right;
}

int32_t PlanarTriangulation::EdgeSlot(int32_t t, int32_t record) const {
  for (int32_t k = 0; k < 3; ++k) {
    if (EdgeRecordOf(triangles[t].e[k]) == record) return k;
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

int32_t PlanarTriangulation::OppositeVertex(int32_t t, int32_t k) const {
  const PlanarTriangle& triangle = triangles[t];
  const PlanarEdge& edge = edges[EdgeRecordOf(triangle.e[k])];
  if (Joins(edge, triangle.v[0], triangle.v[1])) return triangle.v[2];
  if (Joins(edge, triangle.v[0], triangle.v[2])) return triangle.v[1];
  return triangle.v[0];
}

int32_t PlanarTriangulation::LocateTriangle(const Vec2f& p) const {
  for (int32_t t = 0; t < triangles.num; ++t) {
    const PlanarTriangle& triangle = triangles[t];
    if (!triangle.alive) continue;
    const Vec2f& a = points[triangle.v[0]];
    const Vec2f& b = points[triangle.v[1]];
    const Vec2f& c = points[triangle.v[2]];
    const float area = Orient2D(a, b, c);
    if (area == 0.0f) continue;
    if (Orient2D(p, b, c) / area >= 0.0f && Orient2D(p, c, a) / area >= 0.0f && Orient2D(p, a, b) / area >= 0.0f) {
      return t;
    }
  }
  return -1;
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
  for (uint32_t bucket = PairHash(p, q) & mask;; bucket = (bucket + 1) & mask) {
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
  uint32_t bucket = PairHash(edge.from, edge.to) & mask;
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

bool PlanarTriangulation::RebuildEdgeIndex() {
  if (literalScans) return true;
  if (!GrowIndex(2 * edges.num)) {
    outOfStorage = true;
    return false;
  }
  return true;
}
