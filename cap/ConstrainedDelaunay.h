// Constraint insertion into the planar Delaunay triangulation and the parity vote
// that tells which triangles lie inside the rim loops.
//
// A missing rim segment is enforced by deleting the triangles it crosses and
// retriangulating the pseudo-polygon on each side of it: each list runs
// counter-clockwise from one end of the (piece of the) segment to the other along
// one side, holding the apexes met on that side. A segment that runs through cap
// points is enforced piece by piece between them.
//
// Not handled: a segment that leaves the triangulated region cannot be enforced.
// Such a segment, like any segment that cannot be enforced, is passed over and
// the later ones are still enforced (stopping there left every later rim segment
// to chance); the vote still uses every segment.
#pragma once

#include <cstdint>

#include "cap/PlanarTriangulation.h"
#include "core/List.h"
#include "core/Vec.h"

// Segment k of `segments` as its two point indices; false when it is ignored: an
// unpaired last entry, equal ends, a negative end or an end that names no point.
bool SegmentEnds(const ArenaList<int32_t>& segments, int32_t k, int32_t pointCount, int32_t& p, int32_t& q);

// Builds the Delaunay triangulation of `points` into the empty `store` and
// enforces the segments in list order. False when the Delaunay stage fails, when
// the store has no triangle, or on storage failure; true otherwise, also when a
// segment could not be enforced (it is passed over).
bool BuildConstrainedDelaunay(const ArenaList<Vec2f>& points, const ArenaList<int32_t>& segments,
                              PlanarTriangulation& store);

// Enforces segment a-b, vertexTriangles being built. Returns 0 when it cannot be
// enforced (nothing is deleted then), 1 when a and b are already joined by a side
// (both lists empty), otherwise the number of triangles deleted, their
// pseudo-polygons having been appended to `left` and `right`. When the walk stops
// at a point v lying on the segment short of b, both lists end at v and
// `resumeFrom` is v, the piece v-b being left to the caller; otherwise it is -1.
int32_t InsertConstraint(PlanarTriangulation& store, int32_t a, int32_t b, ArenaList<int32_t>& left,
                         ArenaList<int32_t>& right, int32_t& resumeFrom);

// Triangulates the counter-clockwise pseudo-polygon `list` (its base running from
// its last entry back to its first) by repeatedly taking the first apex whose
// circle with the base holds no other entry. False with fewer than 3 entries,
// when no apex qualifies, or on storage failure.
bool TriangulatePseudoPolygon(PlanarTriangulation& store, const ArenaList<int32_t>& list);

// A sample point of the vote, in double precision: the centroid of a triangle
// thinner than the float spacing of its coordinates (a sliver along a rim run
// tens of units from the origin) rounded to floats can land on the wrong side of
// the rim and vote an inside sliver out, leaving a hole.
struct VotePoint {
  double x = 0.0, y = 0.0;
  constexpr VotePoint(double x_, double y_) : x(x_), y(y_) {}
  // Implicit: float coordinates convert exactly.
  constexpr VotePoint(const Vec2f& p) : x(p.x), y(p.y) {}
};

// Whether the axis-parallel ray from c to `end` crosses segment pq. An end of the
// segment on the ray's line counts as below (or left of) it, so that a ray
// through a shared end point of two segments is counted exactly once when it
// passes from one side to the other and not at all when it only touches.
bool RayCrossesSegment(const VotePoint& c, const VotePoint& end, const Vec2f& p, const Vec2f& q);

// Parity vote of four rays of length `length` from c along +x, -x, +y, -y against
// every usable segment: a ray crossing an even number of them votes outside. True
// (outside) when the outside votes are at least as many, so a 2-2 tie is outside.
bool IsOutsideByRays(const VotePoint& c, float length, const ArenaList<int32_t>& segments,
                     const ArenaList<Vec2f>& points);

// The end points of one usable segment, read once for all the votes of a cap.
struct VoteSegment {
  Vec2f p, q;
};

// The usable segments of a cap (SegmentEnds, list order) with, per axis, the
// segments whose span along that axis meets each of a row of bands, so that a
// ray is tested only against the segments its line can cross. Without bands
// (a non-finite end, or no segment) every ray is tested against all of them.
struct VoteIndex {
  ArenaList<VoteSegment> segments;
  bool banded = false;
  int32_t bands = 0;
  double low[2] = {0.0, 0.0};    // per axis (0 x, 1 y): where band 0 starts
  double scale[2] = {0.0, 0.0};  // bands per unit
  ArenaList<int32_t> bandStart[2];     // bands + 1 offsets into bandSegments
  ArenaList<int32_t> bandSegments[2];  // segment ids, band after band
};

// Builds the index of the usable segments. False when the arena ran out.
bool BuildVoteIndex(const ArenaList<int32_t>& segments, const ArenaList<Vec2f>& points, VoteIndex& index);

// IsOutsideByRays with the very same result: a ray crosses only segments with one
// end beyond its line and one not, and every such segment meets the band of the
// line (the band of a coordinate never decreases with it), so testing the band's
// segments with RayCrossesSegment gives the same counts. The two rays along an
// axis share their line and so that test's first steps.
bool IsOutsideByVote(const VotePoint& c, float length, const VoteIndex& index);
