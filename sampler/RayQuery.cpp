// Nearest-hit segment queries: box clipping, the front-to-back walk, and the
// two-sided ray-triangle test.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "sampler/KdTree.h"
#include "sampler/Tolerances.h"

namespace Tessivar {
namespace {

Vec3f Cross(const Vec3f& a, const Vec3f& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const Vec3f& a, const Vec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct TraversalEntry {
  const KdTreeNode* node;
  float tNear;
  float tFar;
};

}  // namespace

bool IntersectTriangle(const Vec3f& from, const Vec3f& dir, float tNear, float tFar, const Vec3f& p0,
                       const Vec3f& p1, const Vec3f& p2, float& t, float& u, float& v) {
  const Vec3f e1 = p1 - p0;
  const Vec3f e2 = p2 - p0;
  const Vec3f pv = Cross(dir, e2);
  const float det = Dot(e1, pv);
  if (det > -kTriangleDeterminantEpsilon && det < kTriangleDeterminantEpsilon) return false;
  const float inv = 1.0f / det;
  const Vec3f s = from - p0;
  const float uHit = Dot(s, pv) * inv;
  if (uHit < 0.0f || uHit > 1.0f) return false;
  const Vec3f qv = Cross(s, e1);
  const float vHit = Dot(dir, qv) * inv;
  if (vHit < 0.0f || uHit + vHit > 1.0f) return false;
  const float tHit = Dot(e2, qv) * inv;
  if (!(tNear <= tHit && tHit <= tFar)) return false;
  t = tHit;
  u = uHit;
  v = vHit;
  return true;
}

bool ClipToBox(const Vec3f& from, const Vec3f& to, const Bounds3f& box, float& tNear, float& tFar) {
  Vec3f dir = to - from;
  dir.Normalize();
  for (int a = 0; a < 3; ++a) {
    const float lo = box.min[a], hi = box.max[a];
    const float o = from[a], e = to[a], d = dir[a];
    if (std::fabs(d) < kSlabParallelEpsilon) {
      const bool overlaps = d > 0.0f ? (lo <= e && hi >= o) : (lo <= o && hi >= e);
      if (!overlaps) return false;
      continue;
    }
    float t0 = (lo - o) / d;
    float t1 = (hi - o) / d;
    if (t1 < t0) std::swap(t0, t1);
    if (tNear > t1 || tFar < t0) return false;
    if (t0 > tNear) tNear = t0;
    if (t1 < tFar) tFar = t1;
    if (!(tNear <= tFar)) return false;
  }
  return true;
}

bool KdTree::Intersect(const RaySegment& segment, const TriangleSoup<VertexPosition>& soup, RayHit& hit) const {
  if (!root) return false;
  const Vec3f from = segment.from;
  Vec3f dir = segment.to - from;
  const float length = dir.Normalize();
  float tNear = 0.0f, tFar = length;
  if (!ClipToBox(from, segment.to, bounds, tNear, tFar)) return false;

  // Hits inside the interval of the leaf that tests them decide as in a plain
  // front-to-back walk. A triangle's t is rounded, and so are the cell bounds, so a
  // hit within rounding of a cell boundary can fall outside the interval of every
  // leaf that lists the triangle (a corner at x = split hit at split - 1 ulp) and
  // be lost, with a farther hit reported instead. Such hits, anywhere on the
  // segment, are kept aside and win only when strictly nearer: the result then
  // differs from the plain walk only where that walk missed the nearest hit.
  RayHit outside;
  hit.triangle = -1;
  hit.t = FLT_MAX;
  const float magnitude = std::max({std::fabs(from.x), std::fabs(from.y), std::fabs(from.z), coordinateMagnitude_});
  const int* indices = soup.Indices();
  const VertexPosition* vertices = soup.Vertices();
  TraversalEntry stack[kTraversalStackSize];
  int depth = 0;
  const KdTreeNode* node = root;
  for (;;) {
    if (node->children) {
      const int a = node->axis;
      const float tSplit = dir[a] == 0.0f ? FLT_MAX : (node->split - from[a]) / dir[a];
      const bool belowFirst = node->split >= from[a];
      const KdTreeNode* nearChild = belowFirst ? node->children : node->children + 1;
      const KdTreeNode* farChild = belowFirst ? node->children + 1 : node->children;
      // tSplit is -0 exactly when the segment starts on the plane and heads below
      // it: the plane is behind, as for a negative tSplit, and the near (first)
      // child is the only one the segment enters.
      if (tSplit > tFar || std::signbit(tSplit)) {
        node = nearChild;
      } else if (tSplit < tNear) {
        node = farChild;
      } else {
        stack[depth++] = {farChild, tSplit, tFar};
        tFar = tSplit;
        node = nearChild;
      }
    } else {
      for (int triangle : node->triangles) {
        const int* corner = indices + 3 * triangle;
        float t, u, v;
        if (!IntersectTriangle(from, dir, 0.0f, length, vertices[corner[0]].AsVec(), vertices[corner[1]].AsVec(),
                               vertices[corner[2]].AsVec(), t, u, v)) {
          continue;
        }
        RayHit& best = (tNear <= t && t <= tFar) ? hit : outside;
        if (t < best.t) best = {triangle, t, u, v};
      }
      if (depth == 0) break;
      const TraversalEntry& next = stack[--depth];
      node = next.node;
      tNear = next.tNear;
      tFar = next.tFar;
    }
    // Leave once the best hit lies before the next cell, by a margin for the
    // rounding of t: a triangle of a later cell can report a t slightly before
    // that cell's entry.
    if (std::min(hit.t, outside.t) < tNear - kQueryExitSlack * (tNear + magnitude)) break;
  }
  if (outside.t < hit.t) hit = outside;
  return hit.triangle >= 0;
}

}  // namespace Tessivar
