// Welding, volume, centroid and closedness of the tool's triangle meshes.
#include "app/MeshModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace app {
namespace {

// Hashes the exact bits of a position; -0 is folded into 0 so that the two compare equal.
struct PositionKey {
  double x, y, z;
  bool operator==(const PositionKey&) const = default;
};

struct PositionHash {
  size_t operator()(const PositionKey& key) const {
    auto bits = [](double v) {
      uint64_t u;
      static_assert(sizeof u == sizeof v);
      std::memcpy(&u, &v, sizeof u);
      return u;
    };
    uint64_t h = bits(key.x) * 0x9E3779B97F4A7C15ull;
    h ^= bits(key.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= bits(key.z) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
    return static_cast<size_t>(h);
  }
};

double FoldZero(double v) { return v == 0.0 ? 0.0 : v; }

}  // namespace

Box ComputeBox(const std::vector<Vec3d>& points) {
  if (points.empty()) return {};
  Box box{points[0], points[0]};
  for (const Vec3d& p : points) {
    for (int axis = 0; axis < 3; ++axis) {
      box.min[axis] = std::min(box.min[axis], p[axis]);
      box.max[axis] = std::max(box.max[axis], p[axis]);
    }
  }
  return box;
}

int WeldByPosition(TriangleMesh& mesh, std::vector<uint8_t>* flags) {
  std::unordered_map<PositionKey, int, PositionHash> firstIndex;
  std::vector<int> mergedIndex(mesh.points.size(), -1);
  std::vector<Vec3d> merged;
  for (size_t i = 0; i < mesh.points.size(); ++i) {
    const Vec3d& p = mesh.points[i];
    auto [it, inserted] = firstIndex.try_emplace(PositionKey{FoldZero(p.x), FoldZero(p.y), FoldZero(p.z)},
                                                 static_cast<int>(merged.size()));
    if (inserted) merged.push_back(p);
    mergedIndex[i] = it->second;
  }

  // Renumber in order of first use so that unused points disappear.
  std::vector<int> compactIndex(merged.size(), -1);
  TriangleMesh result;
  std::vector<uint8_t> keptFlags;
  int dropped = 0;
  for (size_t t = 0; t < mesh.triangles.size(); ++t) {
    std::array<int, 3> tri;
    for (int c = 0; c < 3; ++c) tri[c] = mergedIndex[static_cast<size_t>(mesh.triangles[t][c])];
    if (tri[0] == tri[1] || tri[1] == tri[2] || tri[2] == tri[0]) {
      ++dropped;
      continue;
    }
    for (int c = 0; c < 3; ++c) {
      int& slot = compactIndex[static_cast<size_t>(tri[c])];
      if (slot < 0) {
        slot = static_cast<int>(result.points.size());
        result.points.push_back(merged[static_cast<size_t>(tri[c])]);
      }
      tri[c] = slot;
    }
    result.triangles.push_back(tri);
    if (flags) keptFlags.push_back((*flags)[t]);
  }
  mesh = std::move(result);
  if (flags) *flags = std::move(keptFlags);
  return dropped;
}

double SignedVolume(const TriangleMesh& mesh) {
  // Tetrahedra against the first point rather than the origin: far from the
  // origin the products would lose the digits that the sum needs.
  if (mesh.points.empty()) return 0.0;
  const Vec3d origin = mesh.points[0];
  double sixTimesVolume = 0.0;
  for (const auto& t : mesh.triangles) {
    const Vec3d a = mesh.points[static_cast<size_t>(t[0])] - origin;
    const Vec3d b = mesh.points[static_cast<size_t>(t[1])] - origin;
    const Vec3d c = mesh.points[static_cast<size_t>(t[2])] - origin;
    sixTimesVolume += Dot(a, Cross(b, c));
  }
  return sixTimesVolume / 6.0;
}

Vec3d Centroid(const TriangleMesh& mesh) {
  if (mesh.points.empty()) return {};
  const Vec3d origin = mesh.points[0];
  double sixTimesVolume = 0.0;
  Vec3d weightedVolume;
  double area = 0.0;
  Vec3d weightedArea;
  for (const auto& t : mesh.triangles) {
    const Vec3d a = mesh.points[static_cast<size_t>(t[0])] - origin;
    const Vec3d b = mesh.points[static_cast<size_t>(t[1])] - origin;
    const Vec3d c = mesh.points[static_cast<size_t>(t[2])] - origin;
    const double v = Dot(a, Cross(b, c));
    sixTimesVolume += v;
    weightedVolume = weightedVolume + (a + b + c) * (v / 4.0);
    const double triangleArea = 0.5 * Length(Cross(b - a, c - a));
    area += triangleArea;
    weightedArea = weightedArea + (a + b + c) * (triangleArea / 3.0);
  }
  // A solid whose volume is a vanishing share of its surface times its size has
  // no meaningful centre of mass; the surface centroid is then the better pivot.
  const Box box = ComputeBox(mesh.points);
  const double size = Length(box.Size());
  if (std::fabs(sixTimesVolume) > 1e-9 * area * size && sixTimesVolume != 0.0) {
    return origin + weightedVolume / sixTimesVolume;
  }
  if (area > 0.0) return origin + weightedArea / area;
  return box.Center();
}

int CountBadEdges(const TriangleMesh& mesh) {
  std::vector<uint64_t> edges;
  edges.reserve(mesh.triangles.size() * 3);
  auto key = [](int from, int to) { return (static_cast<uint64_t>(static_cast<uint32_t>(from)) << 32) | static_cast<uint32_t>(to); };
  for (const auto& t : mesh.triangles) {
    for (int c = 0; c < 3; ++c) edges.push_back(key(t[c], t[(c + 1) % 3]));
  }
  std::sort(edges.begin(), edges.end());
  int bad = 0;
  for (size_t i = 0; i < edges.size(); ++i) {
    const bool repeated = (i > 0 && edges[i - 1] == edges[i]) || (i + 1 < edges.size() && edges[i + 1] == edges[i]);
    const int from = static_cast<int>(edges[i] >> 32);
    const int to = static_cast<int>(edges[i] & 0xFFFFFFFFu);
    const auto range = std::equal_range(edges.begin(), edges.end(), key(to, from));
    if (repeated || range.second - range.first != 1) ++bad;
  }
  return bad;
}

bool IsEmptyCapShell(const Fragment& fragment) {
  for (uint8_t flag : fragment.capFlags) {
    if (!flag) return false;
  }
  const double diagonal = Length(ComputeBox(fragment.mesh.points).Size());
  return std::fabs(SignedVolume(fragment.mesh)) <= 1e-9 * diagonal * diagonal * diagonal;
}

}  // namespace app
