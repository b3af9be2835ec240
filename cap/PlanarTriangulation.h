// The store of the cap triangulation: points, triangle slots and edge records with
// explicit adjacency, a free list of slots and, once built, the triangles around
// each point.
//
// Invariants kept by every operation:
// - an alive triangle's side k, (v[k], v[(k+1) mod 3]), is record |e[k]| - 1, and
//   that record names the triangle as its left (e[k] > 0, record runs from v[k]) or
//   its right (e[k] < 0);
// - a record is never removed and never duplicated: one record per point pair, a
//   side whose triangles are gone keeps its record with left = right = -1;
// - freeTriangles holds every deleted slot once;
// - while vertexTriangles is built it lists every alive triangle once under each
//   of its points.
//
// All storage comes from the scratch arena. A request that fails sets
// `outOfStorage`; the operation that needed it returns -1 where it returns an
// index, and the store must then only be abandoned.
//
// Lookups by point pair use a hash index over the records (identical results to
// the linear scan, since records are unique), and point location walks to the
// point once `TrackLocation` is on (identical results to the scan, see there);
// `literalScans` switches every such fast path back to the plain scans so tests
// can compare the two.
#pragma once

#include <cstdint>

#include "core/List.h"
#include "core/Vec.h"

struct PlanarEdge {
  int32_t from = -1;
  int32_t to = -1;
  int32_t left = -1;   // triangle whose side runs from `from` to `to`
  int32_t right = -1;  // triangle whose side runs from `to` to `from`
};

// How point location treats a triangle while location is tracked: within the
// radius (its holding margin is at most the radius), wide (tested always), or of
// uncertain orientation (no walk while one is alive).
enum class TriangleLocation : uint8_t { kUntracked, kNarrow, kWide, kUncertain };

struct PlanarTriangle {
  int32_t v[3] = {-1, -1, -1};  // counter-clockwise as created
  // Side k's record r as +(r + 1) when this triangle is its left, -(r + 1) when
  // it is its right.
  int32_t e[3] = {INT32_MAX, INT32_MAX, INT32_MAX};
  bool alive = false;
  TriangleLocation location = TriangleLocation::kUntracked;
};

// The record index held by a signed edge reference.
inline int32_t EdgeRecordOf(int32_t reference) { return (reference < 0 ? -reference : reference) - 1; }

struct PlanarTriangulation {
  ArenaList<PlanarEdge> edges{1024};
  ArenaList<PlanarTriangle> triangles{1024};
  ArenaList<Vec2f> points{1024};
  ArenaList<int32_t> freeTriangles{16};
  ArenaList<ArenaList<int32_t>> vertexTriangles{16};

  // Set by the first arena request that fails; sticky.
  bool outOfStorage = false;
  // Use the plain linear scans instead of the edge index and the walk
  // (reference behaviour). Set before the first triangle is added.
  bool literalScans = false;
  // Locations answered by the scan although location was tracked: the walk
  // could not decide them.
  int32_t locationScans = 0;

  // Sizes the growth steps of points, slots and records (and the edge index) for
  // a triangulation of about `pointCount` points, before anything is added: new
  // storage is default-initialised a whole step at a time, so a small cap would
  // otherwise pay for thousands of entries, and a large one would grow in many
  // steps. Changes no result. Sets `outOfStorage` when the index cannot be had.
  void SizeFor(int32_t pointCount);

  // Appends p and returns its index; -1 on storage failure.
  int32_t AppendPoint(const Vec2f& p);

  // Creates triangle (a, b, c), given counter-clockwise, and returns its slot: the
  // first entry of freeTriangles (whose last entry then moves to the front) or a
  // new slot at the end. Each side reuses the record of its point pair, taking
  // the free side of it, or gets a new record. -1 on storage failure.
  int32_t AddTriangle(int32_t a, int32_t b, int32_t c);
  // The same, given records the caller holds already: known[k] is a record that
  // may join side k's points, or -1. A record that joins them is the one the
  // lookup would find (records are unique), so the result is that of
  // AddTriangle(a, b, c) with fewer lookups; the literal scans ignore `known`.
  int32_t AddTriangle(int32_t a, int32_t b, int32_t c, const int32_t (&known)[3]);

  // Marks slot t deleted: its records forget it, it leaves vertexTriangles and
  // joins freeTriangles. Its vertices and references stay readable. A slot that
  // is already deleted is left alone.
  void DeleteTriangle(int32_t t);

  // The record joining p and q (either order), also one without triangles; -1.
  int32_t FindEdge(int32_t p, int32_t q) const;

  // The triangle on the other side of side k of t; -1 when there is none.
  int32_t NeighbourAcross(int32_t t, int32_t k) const {
    const int32_t reference = triangles[t].e[k];
    const PlanarEdge& edge = edges[EdgeRecordOf(reference)];
    return reference < 0 ? edge.left : edge.right;
  }

  // The side k of t whose record is `record`; -1.
  int32_t EdgeSlot(int32_t t, int32_t record) const {
    for (int32_t k = 0; k < 3; ++k) {
      if (EdgeRecordOf(triangles[t].e[k]) == record) return k;
    }
    return -1;
  }

  // The first record (in t1's side order) that both triangles use; -1.
  int32_t SharedEdge(int32_t t1, int32_t t2) const;

  // The vertex of t that is not an end of side k's record. Side k's record
  // joins v[k] and v[k + 1] (the first invariant), so this is v[k + 2]; with a
  // repeated vertex that is still the one a search of the record's ends among
  // the vertices would give.
  int32_t OppositeVertex(int32_t t, int32_t k) const { return triangles[t].v[(k + 2) % 3]; }

  // The first alive slot whose triangle is not flat and holds p: each barycentric
  // ratio, rounded to float, is at least 0 (TriangleHoldsPoint). A point on a
  // side shared by two triangles therefore goes to the lower slot. -1 when none
  // holds it. While location is tracked and the store passes the checks below,
  // the answer is found by a walk and a search of p's neighbourhood; otherwise,
  // and whenever those cannot decide, by LocateTriangleByScan.
  int32_t LocateTriangle(const Vec2f& p);

  // The reference: every slot in order.
  int32_t LocateTriangleByScan(const Vec2f& p) const;

  // Starts tracking what the walk needs, on a store holding one alive triangle
  // whose three sides are its only records with a triangle on one side (the
  // super-triangle). From then on, as long as no operation but AddTriangle and
  // DeleteTriangle changes the records, no record gets a second triangle on one
  // side and every alive triangle is certainly counter-clockwise, the alive
  // triangles tile the first one exactly: a point lies in one triangle, or on
  // sides and corners they share. A triangle then holds p only if p lies within
  // its holding margin (TriangleHoldingMargin); the triangles whose margin
  // exceeds `radius` are listed and tested always, the others can only hold p
  // when they come within `radius` of it, and those are reached from any one of
  // them through sides. False (nothing tracked) when the store does not qualify,
  // with literal scans or with a radius that is not positive and finite.
  bool TrackLocation(double radius);
  // Ends tracking (before records are changed by other means).
  void StopTrackingLocation() { locationTracked_ = false; }

  // Among the sides of t whose segment p lies on (relative tolerance 0.0001, end
  // margin 0.00001), the record p is closest to; ties go to the lower side. -1.
  // A side ending at one of the first `farPoints` points is tested only over its
  // first `reach` from its other end (and not at all when both ends are far), so
  // that a far end does not widen the tolerance.
  int32_t EdgeUnderPoint(const Vec2f& p, int32_t t, int32_t farPoints = 0, float reach = 0.0f) const;

  // Lists under each point the slots of its triangles. False when there are no
  // triangles or on storage failure. Called once, on a store of alive triangles.
  bool BuildVertexTriangles();

  // Lowers both ends of every record by `by` (the points before them having
  // gone); lookups take the new ends from then on.
  void LowerRecordEnds(int32_t by);

  int32_t TriangleCount() const { return triangles.num; }
  const PlanarTriangle& Triangle(int32_t t) const { return triangles[t]; }

 private:
  // Open-addressing table of record indices keyed by unordered point pair; -1 is
  // an empty bucket. Its size is a power of two, at most half full.
  ArenaList<int32_t> edgeIndex_{16};
  // Added to record ends before hashing: the ends they were filed under, so that
  // lowering every end (LowerRecordEnds) leaves the table valid.
  int32_t indexOffset_ = 0;

  // Point location state, kept while locationTracked_.
  bool locationTracked_ = false;
  bool locationBroken_ = false;  // a record got a second triangle on one side
  double locationRadius_ = 0.0;
  int32_t uncertainTriangles_ = 0;  // alive, not certainly counter-clockwise
  int32_t halfOpenRecords_ = 0;     // records with a triangle on one side only
  int32_t frame_[3] = {-1, -1, -1};  // the first triangle's side references
  int32_t lastAdded_ = -1;
  uint32_t walkState_ = 0x9E3779B9u;
  ArenaList<int32_t> wideTriangles_{16};  // alive slots whose margin exceeds the radius
  ArenaList<int32_t> nearby_{64};         // search scratch
  ArenaList<int32_t> pending_{64};

  void ClassifyForLocation(int32_t t);
  void ForgetForLocation(int32_t t);
  bool LocationUsable() const;
  int32_t WalkTo(const Vec2f& p);
  int32_t LowestHolderNear(const Vec2f& p, int32_t start);
  // Keeps halfOpenRecords_ while tracked; here so that it inlines into the
  // record updates of every addition and deletion.
  void CountSideChange(const PlanarEdge& before, const PlanarEdge& after) {
    if (!locationTracked_) return;
    const bool wasHalfOpen = (before.left >= 0) != (before.right >= 0);
    const bool isHalfOpen = (after.left >= 0) != (after.right >= 0);
    halfOpenRecords_ += (isHalfOpen ? 1 : 0) - (wasHalfOpen ? 1 : 0);
  }

  int32_t IndexedFind(int32_t p, int32_t q) const;
  bool IndexInsert(int32_t record);
  void PlaceInIndex(int32_t record);
  bool GrowIndex(int32_t minimumBuckets);
  int32_t AppendEdge(int32_t from, int32_t to, int32_t left);
};
