// Rock generation: icosphere subdivision and radial displacement.
#include "app/DemoMesh.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace app {
namespace {

// Builds a closed triangle mesh of a lumpy rock. MakeRockMesh starts from these twelve points,
// scaled to unit length, splits the triangles repeatedly while every point stays on the unit
// sphere, and only then displaces and squashes the points, leaving the triangle indices alone.
TriangleMesh Icosahedron() {
  const double t = (1.0 + std::sqrt(5.0)) / 2.0;
  TriangleMesh mesh;
  mesh.points = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                 {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  for (Vec3d& p : mesh.points) p = Normalized(p);
  mesh.triangles = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                    {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                    {3, 8, 9},  {4, 9, 5},  {2, 4, 11},  {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  return mesh;
}

void Subdivide(TriangleMesh& mesh) {
  // Keyed by the edge's two point indices, smaller first, so both triangles on an edge get the
  // same midpoint and no crack opens between them.
  std::map<std::pair<int, int>, int> midpoints;
  auto midpoint = [&](int a, int b) {
    const auto key = std::minmax(a, b);
    auto [it, inserted] = midpoints.try_emplace(key, static_cast<int>(mesh.points.size()));
    if (inserted) mesh.points.push_back(Normalized(mesh.points[static_cast<size_t>(a)] + mesh.points[static_cast<size_t>(b)]));
    return it->second;
  };
  std::vector<std::array<int, 3>> finer;
  for (const auto& [a, b, c] : mesh.triangles) {
    const int ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
    // All four pieces keep the parent's winding, so the surface stays consistently oriented.
    finer.push_back({a, ab, ca});
    finer.push_back({b, bc, ab});
    finer.push_back({c, ca, bc});
    finer.push_back({ab, bc, ca});
  }
  mesh.triangles = std::move(finer);
}

// Radius along a unit direction: a few broad lumps and some finer ripples.
double RockRadius(const Vec3d& d) {
  struct Wave {
    Vec3d direction;
    double frequency, amplitude, phase;
  };
  static const Wave kWaves[] = {
      {{0.62, 0.48, -0.62}, 1.7, 0.13, 0.4}, {{-0.31, 0.87, 0.38}, 2.3, 0.09, 1.9},
      {{0.85, -0.22, 0.48}, 3.1, 0.06, 2.7}, {{-0.55, -0.61, -0.57}, 4.3, 0.035, 0.8},
      {{0.12, -0.95, 0.29}, 6.2, 0.02, 3.3}, {{-0.77, 0.11, 0.63}, 7.9, 0.012, 5.1},
  };
  // The amplitudes sum to 0.347, so the radius stays between 0.653 and 1.347 and no point reaches
  // or crosses the centre.
  double r = 1.0;
  for (const Wave& w : kWaves) r += w.amplitude * std::sin(w.frequency * Dot(d, w.direction) * 3.0 + w.phase);
  return r;
}

}  // namespace

TriangleMesh MakeRockMesh(int subdivisions) {
  TriangleMesh mesh = Icosahedron();
  // Out-of-range counts are clamped: -1 gives the plain 20 triangles, 9 gives 20 * 4^6 = 81920.
  for (int i = 0; i < std::clamp(subdivisions, 0, 6); ++i) Subdivide(mesh);
  for (Vec3d& p : mesh.points) {
    const Vec3d scaled = p * RockRadius(p);
    p = {scaled.x * 1.1, scaled.y * 0.78, scaled.z * 0.95};
  }
  return mesh;
}

}  // namespace app
