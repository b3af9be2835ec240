// Nearest-hit segment queries: box clipping, the front-to-back walk, and the
// two-sided ray-triangle test, scalar and on a leaf's triangles four at a time.
#include <algorithm>
#include <cfloat>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "sampler/KdTree.h"
#include "sampler/Lanes.h"
#include "sampler/Tolerances.h"

namespace Tessivar {
namespace {

Vec3f Cross(const Vec3f& a, const Vec3f& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const Vec3f& a, const Vec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct TraversalEntry {
  uint32_t node;
  float tNear;
  float tFar;
};

// The triangle test on the first corner and the two edge vectors.
[[gnu::always_inline]] inline bool IntersectEdges(const Vec3f& from, const Vec3f& dir, float tNear, float tFar, const Vec3f& p0,
                           const Vec3f& e1, const Vec3f& e2, float& t, float& u, float& v) {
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

// Four triangles side by side: lane k of each vector belongs to the k-th.
struct TriangleLanes {
  Lanes p0[3], e1[3], e2[3];
};

TriangleLanes LoadBlock(const float p0[3][4], const float e1[3][4], const float e2[3][4]) {
  TriangleLanes lanes;
  for (int a = 0; a < 3; ++a) {
    lanes.p0[a] = Load(p0[a]);
    lanes.e1[a] = Load(e1[a]);
    lanes.e2[a] = Load(e2[a]);
  }
  return lanes;
}

// IntersectEdges on four triangles over [0, tFar], in the same order of
// operations: the mask of the lanes that hit, with their t, u and v. Each reject
// test has the scalar test's form, so that a NaN decides the same way in both.
[[gnu::always_inline]] inline LaneMask IntersectFour(const float from[3], const float dir[3], float tFar,
                                                     const TriangleLanes& triangles, Lanes& t, Lanes& u, Lanes& v) {
  const Lanes dx = Broadcast(dir[0]), dy = Broadcast(dir[1]), dz = Broadcast(dir[2]);
  const Lanes e1x = triangles.e1[0], e1y = triangles.e1[1], e1z = triangles.e1[2];
  const Lanes e2x = triangles.e2[0], e2y = triangles.e2[1], e2z = triangles.e2[2];
  const Lanes pvx = dy * e2z - dz * e2y, pvy = dz * e2x - dx * e2z, pvz = dx * e2y - dy * e2x;
  const Lanes det = e1x * pvx + e1y * pvy + e1z * pvz;
  LaneMask miss = (det > Broadcast(-kTriangleDeterminantEpsilon)) & (det < Broadcast(kTriangleDeterminantEpsilon));
  const Lanes inv = Broadcast(1.0f) / det;
  const Lanes sx = Broadcast(from[0]) - triangles.p0[0], sy = Broadcast(from[1]) - triangles.p0[1],
              sz = Broadcast(from[2]) - triangles.p0[2];
  u = (sx * pvx + sy * pvy + sz * pvz) * inv;
  miss |= (u < Broadcast(0.0f)) | (u > Broadcast(1.0f));
  const Lanes qvx = sy * e1z - sz * e1y, qvy = sz * e1x - sx * e1z, qvz = sx * e1y - sy * e1x;
  v = (dx * qvx + dy * qvy + dz * qvz) * inv;
  miss |= (v < Broadcast(0.0f)) | (u + v > Broadcast(1.0f));
  t = (e2x * qvx + e2y * qvy + e2z * qvz) * inv;
  return ~miss & (Broadcast(0.0f) <= t) & (t <= Broadcast(tFar));
}

}  // namespace

bool IntersectTriangle(const Vec3f& from, const Vec3f& dir, float tNear, float tFar, const Vec3f& p0,
                       const Vec3f& p1, const Vec3f& p2, float& t, float& u, float& v) {
  return IntersectEdges(from, dir, tNear, tFar, p0, p1 - p0, p2 - p0, t, u, v);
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

bool KdTree::Intersect(const RaySegment& segment, const TriangleSoup<VertexPosition>&, RayHit& hit) const {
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
  const float origin[3] = {from.x, from.y, from.z};
  const float direction[3] = {dir.x, dir.y, dir.z};
  // Dividing by a direction component of exactly +-1 is multiplying by it, which
  // is exact either way and saves the division on the sampler's axis-parallel
  // segments; other components divide.
  bool unitComponent[3];
  for (int a = 0; a < 3; ++a) unitComponent[a] = std::fabs(direction[a]) == 1.0f;
  TraversalEntry stack[kTraversalStackSize];
  int depth = 0;
  uint32_t node = 0;
  for (;;) {
    const QueryNode& current = queryNodes_[node];
    const uint32_t axis = current.where & 3u;
    if (axis != 3u) {
      const uint32_t children = current.where >> 2;
      const float offset = current.split - origin[axis];
      const float tSplit = direction[axis] == 0.0f ? FLT_MAX
                           : unitComponent[axis]   ? offset * direction[axis]
                                                   : offset / direction[axis];
      const bool belowFirst = current.split >= origin[axis];
      const uint32_t nearChild = belowFirst ? children : children + 1;
      const uint32_t farChild = belowFirst ? children + 1 : children;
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
        // The far side is visited after the near one, if at all; when it is a leaf
        // its triangles are requested now, to arrive while the near side is walked.
        const QueryNode& far = queryNodes_[farChild];
        if ((far.where & 3u) == 3u) __builtin_prefetch(queryBlocks_.data() + (far.where >> 2));
      }
    } else {
      const QueryBlock* block = queryBlocks_.data() + (current.where >> 2);
      const QueryBlock* blockEnd = block + std::bit_cast<uint32_t>(current.split);
      const int32_t* triangles = blockTriangles_.data() + 4 * (current.where >> 2);
      // All of the leaf's cache lines requested at once rather than one miss after
      // the other: the leaf is usually not in cache and the blocks are read in order.
      for (const char* line = reinterpret_cast<const char*>(block); line < reinterpret_cast<const char*>(blockEnd);
           line += 64) {
        __builtin_prefetch(line);
      }
      for (; block != blockEnd; ++block, triangles += 4) {
        Lanes t, u, v;
        const LaneMask hits =
            IntersectFour(origin, direction, length, LoadBlock(block->p0, block->e1, block->e2), t, u, v);
        uint64_t halves[2];
        __builtin_memcpy(halves, &hits, sizeof halves);
        if ((halves[0] | halves[1]) == 0) continue;  // most blocks: no lane hits
        // Lanes in list order, so that the first of equal hits stays first.
        for (int lane = 0; lane < 4; ++lane) {
          if (!hits[lane]) continue;
          RayHit& best = (tNear <= t[lane] && t[lane] <= tFar) ? hit : outside;
          if (t[lane] < best.t) best = {triangles[lane], t[lane], u[lane], v[lane]};
        }
      }
      if (depth == 0) break;
      const TraversalEntry& next = stack[--depth];
      node = next.node;
      tNear = next.tNear;
      tFar = next.tFar;
      // Leave once the best hit lies before the next cell, by a margin for the
      // rounding of t: a triangle of a later cell can report a t slightly before
      // that cell's entry. (Only a leaf finds hits and only a pop moves tNear, so
      // this is the one place the test can change.)
      if (std::min(hit.t, outside.t) < tNear - kQueryExitSlack * (tNear + magnitude)) break;
    }
  }
  if (outside.t < hit.t) hit = outside;
  return hit.triangle >= 0;
}

}  // namespace Tessivar
