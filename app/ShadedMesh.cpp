// Corner normals and material split of fragments.
#include "app/ShadedMesh.h"

#include <cmath>
#include <map>

namespace app {
namespace {

Vec3d FaceNormal(const TriangleMesh& mesh, const std::array<int, 3>& t) {
  const Vec3d& a = mesh.points[static_cast<size_t>(t[0])];
  return Cross(mesh.points[static_cast<size_t>(t[1])] - a, mesh.points[static_cast<size_t>(t[2])] - a);
}

Vec3d UnitOrZero(const Vec3d& v) {
  const double length = Length(v);
  return length > 0.0 ? v / length : Vec3d{};
}

// Files need unit normals; a triangle of zero area gets an arbitrary one.
Vec3d OutputNormal(const Vec3d& v) {
  const double length = Length(v);
  return length > 0.0 ? v / length : Vec3d{0.0, 0.0, 1.0};
}

void ShadeFlat(const TriangleMesh& mesh, const std::vector<int>& triangles, ShadedPart& out) {
  for (const int t : triangles) {
    const auto& tri = mesh.triangles[static_cast<size_t>(t)];
    const Vec3d normal = OutputNormal(FaceNormal(mesh, tri));
    const int base = static_cast<int>(out.positions.size());
    for (int c = 0; c < 3; ++c) {
      out.positions.push_back(mesh.points[static_cast<size_t>(tri[c])]);
      out.normals.push_back(normal);
    }
    out.triangles.push_back({base, base + 1, base + 2});
  }
}

void ShadeSmooth(const TriangleMesh& mesh, const std::vector<int>& triangles, ShadedPart& out) {
  std::vector<Vec3d> areaNormals(mesh.triangles.size());
  std::vector<std::vector<int>> trianglesAtPoint(mesh.points.size());
  for (const int t : triangles) {
    const auto& tri = mesh.triangles[static_cast<size_t>(t)];
    areaNormals[static_cast<size_t>(t)] = FaceNormal(mesh, tri);
    for (int c = 0; c < 3; ++c) trianglesAtPoint[static_cast<size_t>(tri[c])].push_back(t);
  }
  const double cosCrease = std::cos(kCreaseAngleDegrees * 3.14159265358979323846 / 180.0);

  // Vertex sharing by (point, exact normal): triangles around a point in a
  // smooth region all see the same neighbour set, summed in the same order, so
  // their corners get bit-identical normals.
  std::map<std::pair<int, std::array<double, 3>>, int> vertexOf;
  for (const int t : triangles) {
    const auto& tri = mesh.triangles[static_cast<size_t>(t)];
    const Vec3d own = UnitOrZero(areaNormals[static_cast<size_t>(t)]);
    std::array<int, 3> shaded;
    for (int c = 0; c < 3; ++c) {
      Vec3d sum;
      for (const int other : trianglesAtPoint[static_cast<size_t>(tri[c])]) {
        const Vec3d& n = areaNormals[static_cast<size_t>(other)];
        if (other == t || Dot(UnitOrZero(n), own) >= cosCrease) sum = sum + n;
      }
      const Vec3d normal = OutputNormal(sum);
      const auto key = std::make_pair(tri[c], std::array<double, 3>{normal.x, normal.y, normal.z});
      auto [it, inserted] = vertexOf.try_emplace(key, static_cast<int>(out.positions.size()));
      if (inserted) {
        out.positions.push_back(mesh.points[static_cast<size_t>(tri[c])]);
        out.normals.push_back(normal);
      }
      shaded[c] = it->second;
    }
    out.triangles.push_back(shaded);
  }
}

}  // namespace

ShadedFragment ShadeFragment(const Fragment& fragment, int emissionIndex) {
  ShadedFragment shaded;
  shaded.name = "fragment_" + std::to_string(emissionIndex);
  shaded.centroid = Centroid(fragment.mesh);
  shaded.physics = fragment.physics;
  std::vector<int> surface, caps;
  for (size_t t = 0; t < fragment.mesh.triangles.size(); ++t) {
    (t < fragment.capFlags.size() && fragment.capFlags[t] ? caps : surface).push_back(static_cast<int>(t));
  }
  ShadeSmooth(fragment.mesh, surface, shaded.exterior);
  ShadeFlat(fragment.mesh, caps, shaded.interior);
  return shaded;
}

std::vector<ShadedFragment> ShadeFragments(const std::vector<Fragment>& fragments) {
  std::vector<ShadedFragment> shaded;
  shaded.reserve(fragments.size());
  for (size_t k = 0; k < fragments.size(); ++k) shaded.push_back(ShadeFragment(fragments[k], static_cast<int>(k)));
  return shaded;
}

}  // namespace app
