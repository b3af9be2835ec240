// Random simple polygons for the cap property tests and benchmarks: star-shaped
// ones and irregular ones untangled from random points, with every point well
// apart from every edge that does not end at it.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "core/Vec.h"

namespace cap_test {

inline double SegmentDistance(const Vec2f& p, const Vec2f& a, const Vec2f& b) {
  const double abx = static_cast<double>(b.x) - a.x, aby = static_cast<double>(b.y) - a.y;
  const double apx = static_cast<double>(p.x) - a.x, apy = static_cast<double>(p.y) - a.y;
  const double len2 = abx * abx + aby * aby;
  double t = len2 > 0.0 ? (apx * abx + apy * aby) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double dx = apx - t * abx, dy = apy - t * aby;
  return std::sqrt(dx * dx + dy * dy);
}

// Smallest distance from a vertex to an edge of the closed polygon that does not
// end at it (edge lengths included, as the distance to the next vertex).
inline double Clearance(const std::vector<Vec2f>& polygon) {
  const size_t n = polygon.size();
  double smallest = INFINITY;
  for (size_t i = 0; i < n; ++i) {
    for (size_t e = 0; e < n; ++e) {
      const size_t f = (e + 1) % n;
      if (e == i || f == i) continue;
      smallest = std::min(smallest, SegmentDistance(polygon[i], polygon[e], polygon[f]));
    }
  }
  return smallest;
}

inline bool ProperlyCross(const Vec2f& a, const Vec2f& b, const Vec2f& c, const Vec2f& d) {
  auto orient = [](const Vec2f& p, const Vec2f& q, const Vec2f& r) {
    return (static_cast<double>(q.x) - p.x) * (static_cast<double>(r.y) - p.y) -
           (static_cast<double>(q.y) - p.y) * (static_cast<double>(r.x) - p.x);
  };
  const double d1 = orient(a, b, c), d2 = orient(a, b, d), d3 = orient(c, d, a), d4 = orient(c, d, b);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Star-shaped polygon around `centre`: n angles with jitter, radii in
// [innerFraction, 1] * radius. Counter-clockwise.
inline std::vector<Vec2f> StarPolygon(std::mt19937& random, int n, float radius, float innerFraction = 0.35f,
                                      Vec2f centre = {}) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Vec2f> polygon;
  for (int i = 0; i < n; ++i) {
    const double angle = 2.0 * 3.14159265358979323846 * (i + 0.8 * unit(random)) / n;
    const double r = radius * (innerFraction + (1.0 - innerFraction) * unit(random));
    polygon.emplace_back(static_cast<float>(centre.x + r * std::cos(angle)),
                         static_cast<float>(centre.y + r * std::sin(angle)));
  }
  return polygon;
}

// Irregular polygon: random points in a square of side `extent`, joined in random
// order and untangled by reversing the path between crossing edges until no two
// edges cross. Counter-clockwise.
inline std::vector<Vec2f> UntangledPolygon(std::mt19937& random, int n, float extent) {
  std::uniform_real_distribution<float> coordinate(0.0f, extent);
  std::vector<Vec2f> polygon;
  for (int i = 0; i < n; ++i) polygon.emplace_back(coordinate(random), coordinate(random));
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = 0; i < n; ++i) {
      for (int j = i + 2; j < n; ++j) {
        if (i == 0 && j == n - 1) continue;
        if (ProperlyCross(polygon[i], polygon[i + 1], polygon[j], polygon[(j + 1) % n])) {
          std::reverse(polygon.begin() + i + 1, polygon.begin() + j + 1);
          changed = true;
        }
      }
    }
  }
  double twice = 0.0;
  for (int i = 0; i < n; ++i) {
    const Vec2f& a = polygon[i];
    const Vec2f& b = polygon[(i + 1) % n];
    twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  if (twice < 0.0) std::reverse(polygon.begin(), polygon.end());
  return polygon;
}

}  // namespace cap_test
