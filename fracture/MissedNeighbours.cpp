#include "fracture/MissedNeighbours.h"

#include <algorithm>
#include <cmath>

void BisectorPlane(const Vec3d& seed, const Vec3d& other, float shrinking, MPlane& plane) {
  Vec3d dir = other - seed;
  const double length = Length(dir);
  if (length > 0.0) dir = dir / length;
  const Vec3d mid = (seed + other) * 0.5;
  plane.setPlane(dir.x, dir.y, dir.z, static_cast<double>(shrinking) - Dot(dir, mid));
}

void SeedsNearerThanOwn(int32_t s, const List<Vec3d>& seeds, const SeedIndex& index, float shrinking,
                        const MPointArray& points, const MIntArray& triangleVertices,
                        const std::vector<int32_t>& cutBy, std::vector<int32_t>& nearer) {
  nearer.clear();
  const Vec3d& own = seeds[s];
  // Beyond the moved bisector by more than the tolerance means nearer the other
  // seed than the own one when the gap is below the tolerance; a wider gap
  // reaches seeds up to twice its excess farther than the own seed.
  const double reachBeyondOwn = 2.0 * std::max(0.0, static_cast<double>(shrinking) - kNearerSeedTolerance);
  std::vector<char> seen(points.length(), 0);
  std::vector<int32_t> within;
  for (unsigned t = 0; t < triangleVertices.length(); ++t) {
    const unsigned v = static_cast<unsigned>(triangleVertices[t]);
    if (seen[v]) continue;
    seen[v] = 1;
    const Vec3d p(points[v].x, points[v].y, points[v].z);
    index.Within(p, Length(p - own) + reachBeyondOwn, within);
    int32_t worst = -1;
    double worstBeyond = kNearerSeedTolerance;
    for (const int32_t j : within) {
      if (j == s || std::binary_search(cutBy.begin(), cutBy.end(), j)) continue;
      MPlane plane;
      BisectorPlane(own, seeds[j], shrinking, plane);
      const double beyond = plane.directedDistance(MVector(p.x, p.y, p.z));
      if (beyond > worstBeyond || (beyond == worstBeyond && worst >= 0 && j < worst)) {
        worst = j;
        worstBeyond = beyond;
      }
    }
    if (worst >= 0) nearer.push_back(worst);
  }
  std::sort(nearer.begin(), nearer.end());
  nearer.erase(std::unique(nearer.begin(), nearer.end()), nearer.end());
}
