// The steps of one insertion: point location, the 1-4 split and the flip loop.
// Internal to the tetrahedralizer; exposed for its tests and benchmarks.
//
// Every step works on the point list and the tetrahedron list in place and
// leaves the adjacency invariant of Tetrahedron.h intact once it returns. A step
// that reads through a face lookup that finds nothing (only in an inconsistent
// mesh) leaves its records unchanged and reports false.
//
// `written`, where accepted, receives the index of every record the step wrote
// or killed (not the outer neighbours whose links it only redirected); the
// indexed point location uses it to keep its tables current.
#pragma once

#include <cstdint>
#include <limits>

#include "core/List.h"
#include "core/Vec.h"
#include "delaunay/Delaunay.h"
#include "delaunay/Tetrahedron.h"

// Flips performed by one insertion before its loop gives up on the rest of the
// stack. On a regular grid of seeds the flip rules can return to an earlier
// configuration and cycle; a seed in general position needs a few dozen flips,
// so the budget only ever stops such cycles.
inline constexpr int kFlipBudgetPerInsertion = 4096;

// Visited marks of point location with O(1) reset: a record is visited in the
// current pass when its stamp equals the pass number.
struct VisitMarks {
  List<uint32_t> stamps{1024};
  uint32_t pass = 0;
  // Records visited in the current pass (the length of the walk so far).
  int32_t visits = 0;

  // Starts a pass over `records` records: all unvisited.
  void Begin(int32_t records);
  void Visit(int32_t i) {
    stamps[i] = pass;
    ++visits;
  }
  bool Visited(int32_t i) const { return stamps[i] == pass; }
};

// Whether q lies in t: false for a flat record, otherwise true unless q lies more
// than kInsideTolerance beyond a face plane. Points on faces, edges and corners
// count as inside every record touching them there.
bool IsInsideTetrahedron(const Vec3d& q, const Tetrahedron& t, const List<Vec3d>& points);

// IsInsideTetrahedron(q, t, points) with the face tests started at face
// `firstFace` and the flatness test last: the same result, cheaper when the
// first face tested rejects q.
bool AcceptsPoint(const Vec3d& q, const Tetrahedron& t, const List<Vec3d>& points, int firstFace = 0);

// Index of a live record containing q, or -1 (start out of range, or no live
// record accepts q). Walks from `start` through the first face (order 0..3) that
// q lies beyond by more than the orientation tolerance towards an unvisited
// record; when stuck it continues at the lowest unvisited record. The first
// accepting record reached wins. `marks` (optional) saves the per-call table.
int32_t LocateTetrahedron(const Vec3d& q, int32_t start, const List<Vec3d>& points,
                          const List<Tetrahedron>& tetrahedra, VisitMarks* marks = nullptr);

// Orientation work a split or flip shares with the flip loop.
struct FlipOrientations {
  // Passed to each new record's OrientFaces (a Tetrahedron::ClearlyOutwardBelow
  // of the points); infinity leaves the records to their own bound.
  double outwardBelow = std::numeric_limits<double>::infinity();
  // Written: per record of `out`, the value its OrientFaces returned.
  double values[4];
};

// Replaces record t by four tetrahedra joining old face k to point p (k = 0..3),
// written to out = (t, N, N+1, N+2) where N is the record count before; new
// record k has p in slot 3 and old face k as face 0. Grows the list first to the
// smallest multiple of its granularity that holds three more records.
// `orientations`, where given, is shared as FlipOrientations says (also for
// the flips below).
void SplitTetrahedron(int32_t p, int32_t t, List<Tetrahedron>& tetrahedra, const List<Vec3d>& points, int32_t out[4],
                      List<int32_t>* written = nullptr, FlipOrientations* orientations = nullptr);

// Two records sharing a face become three sharing the edge between their far
// corners; out = (t, u, N). Grows the list like the split does, for one record.
// `links` chooses how the new records are linked (same records either way).
bool Flip23(int32_t t, int32_t u, List<Tetrahedron>& tetrahedra, const List<Vec3d>& points, int32_t out[3],
            List<int32_t>* written = nullptr, FlipLinks links = FlipLinks::kDirect,
            FlipOrientations* orientations = nullptr);

// Three records around an edge become two sharing the ring face; out = (t, u),
// record w stays dead for good. False, with nothing changed, when the three do
// not form one edge with a ring of three corners, or when both edge corners lie
// farther than kRingSideTolerance on one side of the ring's plane (the edge
// misses the ring and the two records would overlap). `links` as for Flip23.
bool Flip32(int32_t t, int32_t u, int32_t w, List<Tetrahedron>& tetrahedra, const List<Vec3d>& points,
            int32_t out[2], List<int32_t>* written = nullptr, FlipLinks links = FlipLinks::kDirect,
            FlipOrientations* orientations = nullptr);

// Four records around edge (f, g), i0 touching i1 and i2 and i3 touching i1 and
// i2, are re-divided around the edge (q, z) across the quadrilateral f, q, g, z;
// out = (i0, i1, i2, i3). False, with nothing changed, when a lookup fails or
// when the quadrilateral is not strictly convex (the flip would create
// overlapping tetrahedra); `skippedNonConvex` then reports the latter.
bool Flip44(int32_t i0, int32_t i1, int32_t i2, int32_t i3, List<Tetrahedron>& tetrahedra, const List<Vec3d>& points,
            int32_t out[4], List<int32_t>* written = nullptr, bool* skippedNonConvex = nullptr);

// Replaces the records around edge (e0, e1) by the cones from p over the ring's
// outer faces: each record (e0, e1, x, y) beyond p's star becomes (e0, x, y, p)
// and (e1, x, y, p), and the two records of p's star through the edge go. This
// is the split a seed on the edge needs; t is one of those two records. `out`
// receives the new records (the ring's records reused in ring order from t,
// then appended ones; the list grows like the split does). False, with nothing
// changed, when the ring does not close within 64 records, does not hold
// exactly two records with p and at least two without, or when a new record
// would be flat or of the opposite orientation to the record it comes from
// (p does not see that outer face from inside).
bool SplitEdgeRing(int32_t p, int32_t t, int32_t e0, int32_t e1, List<Tetrahedron>& tetrahedra,
                   const List<Vec3d>& points, List<int32_t>& out, List<int32_t>* written = nullptr);

// A record waiting for the flip loop, with the slot orientation its flip
// computed for the corners it had then (NaN for none). The loop reuses the
// value only while the record still has those corners: Orient3D depends on
// nothing else.
struct PendingRecord {
  int32_t record;
  int32_t corners[4];
  double orientation;
};

// Flip-loop state of one insertion.
struct FlipStack {
  List<PendingRecord> pending;
  List<int32_t>* written = nullptr;
  FlipLinks links = FlipLinks::kDirect;
  // kDerived reuses the orientations the flips computed and derives the
  // orientation tests on reorderings of a record's corners from its own
  // orientation where OrientationDecidesReorderings allows with
  // `orientationBound` (the points' Orient3DRoundingBound); kComputed, the
  // default, evaluates every test (the literal form).
  OrientationTests orientationTests = OrientationTests::kComputed;
  double orientationBound = std::numeric_limits<double>::infinity();
  // The flips' FlipOrientations::outwardBelow (infinity: each record's own
  // bound, the literal form).
  double outwardBelow = std::numeric_limits<double>::infinity();
  // Lifted value of every point for the empty-sphere tests, or null to form
  // them in each test (the literal form).
  const double* lifted = nullptr;
  int flips = 0;
  int skippedFlips44 = 0;
};

// Chooses and performs the flip of record t (with corner p) and its neighbour u
// across the face opposite p, from the position of p and of u's far corner:
// 2-3 when the segment between them crosses the shared face, 3-2 around an edge
// with a third record, 4-4 in the coplanar edge cases, or nothing. New records
// are pushed onto `stack`. A record that is flat because p lies on the shared
// face's plane is flipped 2-3 unless the segment passes beyond an edge of that
// face (the three new records would not all have one orientation): past one
// edge, that edge's ring is split at p (SplitEdgeRing); otherwise, or when the
// split refuses, the pair is left as it is.
void FlipFace(int32_t t, int32_t u, int32_t p, const List<Vec3d>& points, List<Tetrahedron>& tetrahedra,
              FlipStack& stack);

// The flip loop for point p from the four split records `first`: pops records,
// tests each against its neighbour opposite p with the empty-sphere predicate
// (flat records are always flipped) and flips until the stack is empty or
// kFlipBudgetPerInsertion flips were done. A record that p makes inverted (p
// behind the neighbour's shared face, which a seed accepted just outside its
// tetrahedron causes) is flipped 2-3 with that neighbour when p lies inside it.
// False when the budget stopped the loop. `firstOrientations`, where given,
// are the values the split's OrientFaces returned for `first`.
bool RestoreDelaunay(int32_t p, const int32_t first[4], const List<Vec3d>& points, List<Tetrahedron>& tetrahedra,
                     FlipStack& stack, const double firstOrientations[4] = nullptr);

// Whether seed i lies exactly at the position of a corner of record t. Such a
// seed is not inserted: splitting around it makes zero-volume records that
// share two coincident points, which no flip can remove and which the flips
// turn into broken links and overlapping records.
bool CoincidesWithCorner(int32_t i, const Tetrahedron& t, const List<Vec3d>& points);

// Splits located record t around seed i and runs the flip loop; false when the
// flip budget stopped the loop.
bool InsertLocatedPoint(int32_t i, int32_t t, const List<Vec3d>& points, List<Tetrahedron>& tetrahedra,
                        FlipStack& stack);

// Inserts seed i: literal location from record 0, split, flip loop. A seed that
// cannot be located, or that coincides with a corner of the record it is located
// in, is left out. Returns false when the seed was not placed;
// `flipBoundHit` (optional) reports whether the flip loop gave up.
bool InsertPoint(List<Vec3d>& points, int32_t i, List<Tetrahedron>& tetrahedra, bool* flipBoundHit = nullptr);
