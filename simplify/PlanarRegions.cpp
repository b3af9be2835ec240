// Region growing over the twin edges, largest triangles first so that each
// region's plane comes from a well-shaped triangle.
#include "simplify/PlanarRegions.h"

#include <algorithm>
#include <cmath>
#include <numeric>

PlanarRegions FindPlanarRegions(const std::vector<Vec3d>& points,
                                const std::vector<std::array<int32_t, 3>>& triangles,
                                const std::vector<int32_t>& materials, const MeshTopology& topology,
                                double tolerance) {
  const int32_t count = static_cast<int32_t>(triangles.size());
  std::vector<Vec3d> areaNormals(count);
  std::vector<double> areas(count);
  for (int32_t t = 0; t < count; ++t) {
    const auto& v = triangles[t];
    // The length is twice the triangle's area. The factor does no harm, since areas are only
    // compared with each other and with zero.
    areaNormals[t] = Cross(points[v[1]] - points[v[0]], points[v[2]] - points[v[0]]);
    areas[t] = Length(areaNormals[t]);
  }
  std::vector<int32_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  // Decreasing area, ties by index: the order a stable sort by area gives, without its buffer.
  std::sort(order.begin(), order.end(),
            [&](int32_t a, int32_t b) { return areas[a] > areas[b] || (areas[a] == areas[b] && a < b); });

  PlanarRegions result;
  result.regionOf.assign(count, -1);
  std::vector<int32_t> stack;
  for (int32_t seed : order) {
    if (result.regionOf[seed] >= 0) continue;
    PlanarRegion region;
    region.material = materials[seed];
    region.normal = areas[seed] > 0 ? areaNormals[seed] / areas[seed] : Vec3d{};
    region.offset = Dot(region.normal, points[triangles[seed][0]]);
    const int32_t id = static_cast<int32_t>(result.regions.size());
    result.regions.push_back(region);
    result.regionOf[seed] = id;
    // With a zero normal and offset, every point would measure distance 0 and pass the tests
    // below, so growing here would swallow neighbours from any plane. Zero areas sort last, so
    // such a seed is one that no region with a plane took.
    if (areas[seed] == 0) continue;  // no plane to grow in
    stack.assign(1, seed);
    while (!stack.empty()) {
      const int32_t t = stack.back();
      stack.pop_back();
      for (int k = 0; k < 3; ++k) {
        const int32_t n = TriangleOf(topology.twin[3 * t + k]);
        if (result.regionOf[n] >= 0 || materials[n] != region.material) continue;
        // Only the sign matters, so the neighbour's normal need not be unit length. A degenerate
        // neighbour gives 0 and goes on to the distance test.
        if (Dot(areaNormals[n], region.normal) < 0) continue;
        bool inPlane = true;
        for (int32_t p : triangles[n]) {
          // Measured from the seed's plane, not from that of the triangle just crossed, so small
          // tilts cannot add up along a gently curved surface.
          inPlane = inPlane && std::abs(Dot(region.normal, points[p]) - region.offset) <= tolerance;
        }
        if (!inPlane) continue;
        // Marked when pushed rather than when popped, so a triangle reached across several edges
        // enters the stack once.
        result.regionOf[n] = id;
        stack.push_back(n);
      }
    }
  }
  return result;
}
