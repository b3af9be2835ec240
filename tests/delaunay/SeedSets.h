// Seed sets shared by the tetrahedralization tests: random, regular and
// degenerate point sets, deterministic for a given generator seed.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

#include "core/List.h"
#include "core/Vec.h"

namespace seeds {

inline List<Vec3d> RandomCube(int count, double side, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, side);
  List<Vec3d> points;
  for (int i = 0; i < count; ++i) {
    const double x = u(rng), y = u(rng), z = u(rng);
    points.Append(Vec3d(x, y, z));
  }
  return points;
}

// n x n x n lattice with the given spacing, in x-fastest order.
inline List<Vec3d> Grid(int n, double spacing) {
  List<Vec3d> points;
  for (int k = 0; k < n; ++k) {
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) points.Append(Vec3d(i * spacing, j * spacing, k * spacing));
    }
  }
  return points;
}

// Evenly spread points on a sphere (golden-angle spiral).
inline List<Vec3d> Sphere(int count, double radius) {
  List<Vec3d> points;
  const double golden = 3.14159265358979323846 * (3.0 - std::sqrt(5.0));
  for (int i = 0; i < count; ++i) {
    const double y = 1.0 - 2.0 * (i + 0.5) / count;
    const double r = std::sqrt(1.0 - y * y);
    points.Append(Vec3d(radius * r * std::cos(golden * i), radius * y, radius * r * std::sin(golden * i)));
  }
  return points;
}

// Random points on `layers` parallel planes z = 0, gap, 2 gap, ...
inline List<Vec3d> Layers(int perLayer, int layers, double side, double gap, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, side);
  List<Vec3d> points;
  for (int l = 0; l < layers; ++l) {
    for (int i = 0; i < perLayer; ++i) {
      const double x = u(rng), y = u(rng);
      points.Append(Vec3d(x, y, l * gap));
    }
  }
  return points;
}

// Random points followed by exact copies of every third of them.
inline List<Vec3d> WithDuplicates(int count, double side, uint32_t seed) {
  List<Vec3d> points = RandomCube(count, side, seed);
  for (int i = 0; i < count; i += 3) {
    const Vec3d copy = points[i];  // Append may move the storage the argument refers to
    points.Append(copy);
  }
  return points;
}

}  // namespace seeds
