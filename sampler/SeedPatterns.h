// Seed layouts other than the sampler node's lines: random points inside a
// closed mesh, of three kinds, the same for the same random seed.
//
//   uniform  uniform in the volume: points uniform in the box, kept when inside.
//   surface  denser near the surface: three of every four points start uniform
//            on the surface (by area) and move inward along their triangle's
//            normal by a third of the local thickness (the inward ray's first
//            crossing) times u^3, u uniform, so depths near zero are the most
//            frequent; the fourth is uniform in the volume, so the core still
//            gets seeds.
//   cluster  denser around an impact point: three of every four points lie in
//            the ball of the given radius about it, at a uniform direction and a
//            distance of radius times u (so the density falls as 1/r^2); the
//            fourth is uniform in the volume, so the rest of the mesh still
//            breaks into a few large pieces.
//
// "Inside" is a ray-parity vote of three skew rays through the kd-tree's
// nearest-hit queries, so the mesh must be closed; a point in the float
// rounding of the surface may go either way. The generator is a 64-bit
// Mersenne Twister of the pattern's own, seeded with the request's random
// seed; the process-wide generator of the sampler node is not touched.
// Returns fewer points than asked when a point needs more than
// kMaxSeedPatternAttempts candidates (a mesh with almost no volume in its box,
// a cluster ball that misses the mesh).
#pragma once

#include <cstdint>
#include <vector>

#include "core/Vec.h"
#include "sampler/KdTree.h"

namespace Tessivar {

enum class SeedPattern { kUniform, kSurface, kCluster };

inline constexpr int kMaxSeedPatternAttempts = 100000;

struct SeedPatternRequest {
  SeedPattern pattern = SeedPattern::kUniform;
  int count = 100;
  uint64_t randomSeed = 0;
  Vec3d impact;         // cluster only
  double radius = 1.0;  // cluster only, > 0
};

// Whether p is inside the closed surface that tree was built over (at least two
// of three parity rays say so).
bool IsInsideByParity(const KdTree& tree, const TriangleSoup<VertexPosition>& soup, const Vec3d& p);

// The request's points, in order, in the soup's coordinates.
std::vector<Vec3d> PlaceSeedPattern(const KdTree& tree, const TriangleSoup<VertexPosition>& soup,
                                    const SeedPatternRequest& request);

}  // namespace Tessivar
