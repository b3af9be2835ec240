/*
 * Builds and checks the indexed triangle meshes used by the tests. Boxes come out closed and wound
 * outward, and can then be joined into several shells or rotated and moved. Connectivity is by
 * point index throughout: joining never merges coincident points, and the closedness check sees
 * two corners as one only if they share an index.
 */
#include "PostMeshes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace post_test {

post::OwnedMesh MakeBox(const Vec3d& lo, const Vec3d& hi, int n) {
  post::OwnedMesh mesh;
  // Faces meet along edges and corners, so looking points up by lattice position makes them share
  // indices; without it the box would not be closed.
  std::map<std::array<int, 3>, int> gridPoint;  // lattice coordinates -> point index
  const auto point = [&](int i, int j, int k) {
    const auto [it, added] = gridPoint.try_emplace({i, j, k}, static_cast<int>(mesh.points.size()));
    if (added) {
      mesh.points.push_back({lo.x + (hi.x - lo.x) * i / n, lo.y + (hi.y - lo.y) * j / n, lo.z + (hi.z - lo.z) * k / n});
    }
    return it->second;
  };
  // Each face: the axis it faces along, the side, and two in-plane axes ordered so
  // that (u x v) points outward.
  for (int axis = 0; axis < 3; ++axis) {
    for (int side = 0; side < 2; ++side) {
      int u = (axis + 1) % 3, v = (axis + 2) % 3;
      // For axis 0, y x z gives +x, outward on the high side; the low side needs z x y = -x.
      if (side == 0) std::swap(u, v);
      for (int a = 0; a < n; ++a) {
        for (int b = 0; b < n; ++b) {
          const auto at = [&](int du, int dv) {
            std::array<int, 3> c{};
            c[static_cast<size_t>(axis)] = side * n;
            c[static_cast<size_t>(u)] = a + du;
            c[static_cast<size_t>(v)] = b + dv;
            return point(c[0], c[1], c[2]);
          };
          mesh.triangles.push_back({at(0, 0), at(1, 0), at(1, 1)});
          mesh.triangles.push_back({at(0, 0), at(1, 1), at(0, 1)});
        }
      }
    }
  }
  return mesh;
}

post::OwnedMesh Concatenate(const post::OwnedMesh& a, const post::OwnedMesh& b) {
  post::OwnedMesh joined = a;
  const int base = static_cast<int>(a.points.size());
  joined.points.insert(joined.points.end(), b.points.begin(), b.points.end());
  // Indices of b shift past a's points: with 8 points in a, b's corner 0 becomes 8.
  for (const auto& t : b.triangles) joined.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
  return joined;
}

// Triangles are kept as they are, so r must be a proper rotation; a reflection would turn the
// winding inward.
post::OwnedMesh Transform(const post::OwnedMesh& mesh, const double r[3][3], const Vec3d& offset) {
  post::OwnedMesh moved = mesh;
  for (Vec3d& p : moved.points) {
    const Vec3d q = p;
    p = Vec3d(r[0][0] * q.x + r[0][1] * q.y + r[0][2] * q.z, r[1][0] * q.x + r[1][1] * q.y + r[1][2] * q.z,
              r[2][0] * q.x + r[2][1] * q.y + r[2][2] * q.z) +
        offset;
  }
  return moved;
}

// The axis k must have unit length, or r is not a rotation; the angle is in radians.
void AxisRotation(const Vec3d& k, double angle, double r[3][3]) {
  // Rodrigues: R = I cos + (1 - cos) k k^T + sin [k]x.
  const double c = std::cos(angle), s = std::sin(angle);
  const double cross[3][3] = {{0, -k.z, k.y}, {k.z, 0, -k.x}, {-k.y, k.x, 0}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r[i][j] = (i == j ? c : 0.0) + (1 - c) * k[i] * k[j] + s * cross[i][j];
  }
}

bool IsClosed(const post::MeshSpan& mesh) {
  // Counts directed edges. Neighbours with consistent winding run along a shared edge in opposite
  // directions, so each direction must occur exactly once; a hole, a flipped triangle or an edge
  // shared by four triangles fails.
  std::map<std::pair<int, int>, int> uses;
  for (const auto& t : mesh.triangles) {
    for (int c = 0; c < 3; ++c) ++uses[{t[static_cast<size_t>(c)], t[static_cast<size_t>((c + 1) % 3)]}];
  }
  for (const auto& [edge, count] : uses) {
    const auto opposite = uses.find({edge.second, edge.first});
    if (count != 1 || opposite == uses.end() || opposite->second != 1) return false;
  }
  return !mesh.triangles.empty();
}

}  // namespace post_test
