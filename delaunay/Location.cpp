// Point location by a visibility walk with an exhaustive fallback.
//
// The walk keeps one visited mark per record for one call; the marks are pass
// stamps so that starting a call costs O(1) instead of clearing a byte per
// record, which would make inserting n seeds quadratic. The results are those of
// the byte-per-record scheme: a record counts as visited exactly when it was
// marked during the current call.
#include <algorithm>

#include "delaunay/Insertion.h"
#include "delaunay/Predicates.h"

void VisitMarks::Begin(int32_t records) {
  if (stamps.num < records) {
    const int32_t old = stamps.num;
    // The record list grows by a few records per insertion; growing the marks
    // in granularity steps would copy them once per step, quadratic in total.
    if (stamps.size < records) stamps.Resize(std::max(records, stamps.size + stamps.size / 2));
    stamps.SetNum(records);
    for (int32_t i = old; i < records; ++i) stamps[i] = pass;
  }
  visits = 0;
  ++pass;
  if (pass == 0) {  // wrapped: no stale stamp may equal a future pass
    for (int32_t i = 0; i < stamps.num; ++i) stamps[i] = 0;
    pass = 1;
  }
}

bool IsInsideTetrahedron(const Vec3d& q, const Tetrahedron& t, const List<Vec3d>& points) {
  if (t.IsFlat(points)) return false;
  for (int f = 0; f < 4; ++f) {
    int32_t s[3];
    t.FaceVertices(f, s);
    if (FacePlaneDistance(points[s[0]], points[s[1]], points[s[2]], q) > kInsideTolerance) return false;
  }
  return true;
}

bool AcceptsPoint(const Vec3d& q, const Tetrahedron& t, const List<Vec3d>& points, int firstFace) {
  // IsInsideTetrahedron is a conjunction of pure tests, so any order gives its
  // result; the flatness test, which rarely decides, goes last.
  for (int k = 0; k < 4; ++k) {
    int32_t s[3];
    t.FaceVertices((firstFace + k) & 3, s);
    if (FacePlaneDistance(points[s[0]], points[s[1]], points[s[2]], q) > kInsideTolerance) return false;
  }
  return !t.IsFlat(points);
}

int32_t LocateTetrahedron(const Vec3d& q, int32_t start, const List<Vec3d>& points,
                          const List<Tetrahedron>& tetrahedra, VisitMarks* marks) {
  const int32_t count = tetrahedra.num;
  if (start < 0 || start >= count) return -1;
  VisitMarks local;
  VisitMarks& visit = marks ? *marks : local;
  visit.Begin(count);
  // Marks are only ever set, so the lowest unvisited record never moves down:
  // the restart scan resumes where it stopped and costs O(count) per call.
  int32_t lowestUnvisited = 0;
  int32_t cur = start;
  for (;;) {
    visit.Visit(cur);
    const Tetrahedron& t = tetrahedra[cur];
    int32_t next = -1;
    if (t.IsLive()) {
      // The walk is bound by memory: the neighbours' marks and records lie
      // anywhere in lists far larger than the cache, so their loads are started
      // before the inside test and overlap its arithmetic.
      for (const int32_t k : t.neighbours) {
        if (k < 0) continue;
        __builtin_prefetch(&visit.stamps[k]);
        __builtin_prefetch(&tetrahedra[k]);
      }
      // The step is chosen before the inside test (both only read): q lies
      // beyond the face it leaves by, which then usually rejects q at once.
      int exit = 0;
      // The mark is read after the orientation (both only read, so the first
      // face passing both is the same): its load, a likely miss, then overlaps
      // the arithmetic, and faces q does not lie beyond never wait for it.
      for (int f = 0; f < 4 && next < 0; ++f) {
        const int32_t k = t.neighbours[f];
        if (k < 0) continue;
        int32_t s[3];
        t.FaceVertices(f, s);
        if (Orient3D(points[s[0]], points[s[1]], points[s[2]], q) > 0.0 && !visit.Visited(k)) {
          next = k;
          exit = f;
        }
      }
      if (AcceptsPoint(q, t, points, exit)) return cur;
    }
    if (next < 0) {
      while (lowestUnvisited < count && visit.Visited(lowestUnvisited)) ++lowestUnvisited;
      if (lowestUnvisited == count) return -1;
      next = lowestUnvisited;
    }
    cur = next;
  }
}
