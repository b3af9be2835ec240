// Corner normals and material split of fragments.
#include "app/ShadedMesh.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <algorithm>

#include "attributes/AttributeTransfer.h"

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
// -0 is folded into 0 so that the two share a normal.
Vec3d OutputNormal(const Vec3d& v) {
  const double length = Length(v);
  const Vec3d unit = length > 0.0 ? v / length : Vec3d{0.0, 0.0, 1.0};
  return {unit.x + 0.0, unit.y + 0.0, unit.z + 0.0};
}

using NormalKey = std::array<uint64_t, 3>;

size_t HashKey(const NormalKey& key) {
  uint64_t h = key[0] * 0x9E3779B97F4A7C15ull;
  h ^= key[1] + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
  h ^= key[2] + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
  return static_cast<size_t>(h ^ (h >> 29));
}

// The fragment's normal list, each normal entered once under a key: an open
// addressing table of indices, since a node per entry would cost more than
// the shading itself.
template <class Value>
class KeyedList {
 public:
  explicit KeyedList(std::vector<Value>& normals) : normals_(normals) {}
  int Add(const NormalKey& key, const Value& normal) {
    if (2 * (keys_.size() + 1) > slots_.size()) Grow();
    const size_t mask = slots_.size() - 1;
    for (size_t slot = HashKey(key) & mask;; slot = (slot + 1) & mask) {
      int& entry = slots_[slot];
      if (entry < 0) {
        entry = static_cast<int>(keys_.size());
        keys_.push_back(key);
        indices_.push_back(static_cast<int>(normals_.size()));
        normals_.push_back(normal);
        return indices_.back();
      }
      if (keys_[static_cast<size_t>(entry)] == key) return indices_[static_cast<size_t>(entry)];
    }
  }

 private:
  void Grow() {
    slots_.assign(std::max<size_t>(64, 2 * slots_.size()), -1);
    const size_t mask = slots_.size() - 1;
    for (size_t k = 0; k < keys_.size(); ++k) {
      size_t slot = HashKey(keys_[k]) & mask;
      while (slots_[slot] >= 0) slot = (slot + 1) & mask;
      slots_[slot] = static_cast<int>(k);
    }
  }

  std::vector<Value>& normals_;
  std::vector<NormalKey> keys_;
  std::vector<int> indices_;  // per key, its index in normals_
  std::vector<int> slots_;    // size a power of two; -1 for empty, else an index into keys_
};

using NormalList = KeyedList<Vec3d>;
using UvList = KeyedList<attributes::Uv>;

NormalKey ExactUvKey(const attributes::Uv& uv) {
  NormalKey key{0, 0, 0};
  const double folded[2] = {uv.u + 0.0, uv.v + 0.0};
  std::memcpy(key.data(), folded, sizeof folded);
  return key;
}

NormalKey ExactKey(const Vec3d& v) {
  NormalKey key;
  static_assert(sizeof key == sizeof v);
  std::memcpy(key.data(), &v, sizeof key);
  return key;
}

// The cell of a grid finer than any visible difference: cap triangles of one
// cut fall into the same cell unless rounding puts them on either side of a
// cell boundary, which costs only a second normal.
NormalKey CapKey(const Vec3d& v) {
  const double cells = 1.0 / kCapNormalTolerance;
  return {static_cast<uint64_t>(static_cast<int64_t>(std::floor(v.x * cells))),
          static_cast<uint64_t>(static_cast<int64_t>(std::floor(v.y * cells))),
          static_cast<uint64_t>(static_cast<int64_t>(std::floor(v.z * cells)))};
}

void ShadeFlat(const TriangleMesh& mesh, const std::vector<int>& triangles, NormalList& normals, ShadedPart& out) {
  // Cap keys live in a table of their own: an exact key never meets a cell index.
  NormalList capNormals(normals);
  for (const int t : triangles) {
    const auto& tri = mesh.triangles[static_cast<size_t>(t)];
    const Vec3d normal = OutputNormal(FaceNormal(mesh, tri));
    const int n = capNormals.Add(CapKey(normal), normal);
    out.triangles.push_back(tri);
    out.cornerNormals.push_back({n, n, n});
  }
}

void ShadeSmooth(const TriangleMesh& mesh, const std::vector<int>& triangles, NormalList& normals, ShadedPart& out) {
  // Area-weighted normals of the surface triangles and, per point, the
  // surface triangles around it (offsets into one list).
  std::vector<Vec3d> areaNormals(mesh.triangles.size());
  std::vector<Vec3d> unitNormals(mesh.triangles.size());
  std::vector<int> firstAtPoint(mesh.points.size() + 1, 0);
  for (const int t : triangles) {
    const auto& tri = mesh.triangles[static_cast<size_t>(t)];
    areaNormals[static_cast<size_t>(t)] = FaceNormal(mesh, tri);
    unitNormals[static_cast<size_t>(t)] = UnitOrZero(areaNormals[static_cast<size_t>(t)]);
    for (const int p : tri) ++firstAtPoint[static_cast<size_t>(p) + 1];
  }
  for (size_t p = 0; p < mesh.points.size(); ++p) firstAtPoint[p + 1] += firstAtPoint[p];
  std::vector<int> trianglesAtPoint(static_cast<size_t>(firstAtPoint.back()));
  std::vector<int> filled(firstAtPoint.begin(), firstAtPoint.end() - 1);
  for (const int t : triangles) {
    for (const int p : mesh.triangles[static_cast<size_t>(t)]) trianglesAtPoint[static_cast<size_t>(filled[static_cast<size_t>(p)]++)] = t;
  }
  const double cosCrease = std::cos(kCreaseAngleDegrees * 3.14159265358979323846 / 180.0);

  // Triangles around a point in a smooth region all see the same neighbour
  // set, summed in the same order, so their corners get bit-identical normals
  // and share one.
  for (const int t : triangles) {
    const auto& tri = mesh.triangles[static_cast<size_t>(t)];
    const Vec3d& own = unitNormals[static_cast<size_t>(t)];
    std::array<int, 3> corner;
    for (int c = 0; c < 3; ++c) {
      const size_t p = static_cast<size_t>(tri[c]);
      Vec3d sum;
      for (int i = firstAtPoint[p]; i < firstAtPoint[p + 1]; ++i) {
        const int other = trianglesAtPoint[static_cast<size_t>(i)];
        if (other == t || Dot(unitNormals[static_cast<size_t>(other)], own) >= cosCrease) {
          sum = sum + areaNormals[static_cast<size_t>(other)];
        }
      }
      const Vec3d normal = OutputNormal(sum);
      corner[c] = normals.Add(ExactKey(normal), normal);
    }
    out.triangles.push_back(tri);
    out.cornerNormals.push_back(corner);
  }
}

// Surface corners' normals and UVs from their source triangles; the normals
// of the triangles listed, in that order, since the input has them.
void ShadeFromSource(const Fragment& fragment, const std::vector<int>& triangles,
                     const attributes::SurfaceAttributes& surface, NormalList& normals, UvList& uvs, ShadedPart& out) {
  for (const int t : triangles) {
    const auto& tri = fragment.mesh.triangles[static_cast<size_t>(t)];
    const size_t sourceIndex = static_cast<size_t>(fragment.sourceTriangles[static_cast<size_t>(t)]);
    const attributes::SourceTriangle& source = surface.triangles[sourceIndex];
    // A chart's first triangle stands for all of it: its maps extended over the plane.
    const bool extend = sourceIndex < surface.chartSize.size() && surface.chartSize[sourceIndex] > 1;
    std::array<int, 3> cornerNormals, cornerUvs;
    for (size_t c = 0; c < 3; ++c) {
      const attributes::CornerAttributes at =
          attributes::InterpolateAt(source, fragment.mesh.points[static_cast<size_t>(tri[c])], extend);
      if (surface.hasNormals) {
        const Vec3d normal = OutputNormal(at.normal);
        cornerNormals[c] = normals.Add(ExactKey(normal), normal);
      }
      cornerUvs[c] = uvs.Add(ExactUvKey(at.uv), at.uv);
    }
    if (surface.hasNormals) {
      out.triangles.push_back(tri);
      out.cornerNormals.push_back(cornerNormals);
    }
    out.cornerUvs.push_back(cornerUvs);
    out.materials.push_back(source.material);
  }
}

// The cut faces of the caps: edge-connected cap triangles whose normals agree
// within kCutFaceAngleDegrees, each cut face's normal the sum of its
// triangles' area-weighted normals. A cut is seen with the same polygon from
// both sides, so the two sums agree to rounding while a single thin
// triangle's normal may be far off. Triangles too thin to have a direction
// (under kThinFraction of the largest cap's area) join a neighbouring face
// but never join two.
std::vector<Vec3d> CutFaceNormals(const TriangleMesh& mesh, const std::vector<std::array<int, 3>>& caps) {
  constexpr double kCutFaceAngleDegrees = 1.0;
  constexpr double kThinFraction = 1e-6;
  const size_t count = caps.size();
  std::vector<Vec3d> area(count), unit(count);
  std::vector<uint8_t> isThin(count, 0);
  for (size_t t = 0; t < count; ++t) {
    area[t] = FaceNormal(mesh, caps[t]);
    unit[t] = UnitOrZero(area[t]);
    double longest = 0.0;
    for (size_t c = 0; c < 3; ++c) {
      const Vec3d edge = mesh.points[static_cast<size_t>(caps[t][(c + 1) % 3])] - mesh.points[static_cast<size_t>(caps[t][c])];
      longest = std::max(longest, Dot(edge, edge));
    }
    isThin[t] = Length(area[t]) <= kThinFraction * longest;
  }
  const auto thin = [&](size_t t) { return isThin[t] != 0; };
  std::vector<int> parent(count);
  for (size_t t = 0; t < count; ++t) parent[t] = static_cast<int>(t);
  const auto root = [&parent](int t) {
    while (parent[static_cast<size_t>(t)] != t) t = parent[static_cast<size_t>(t)] = parent[static_cast<size_t>(parent[static_cast<size_t>(t)])];
    return t;
  };
  // Directed edges sorted, so each edge finds its opposite by search.
  std::vector<std::array<int, 3>> edges;  // from, to, triangle
  edges.reserve(3 * count);
  for (size_t t = 0; t < count; ++t) {
    for (size_t c = 0; c < 3; ++c) edges.push_back({caps[t][c], caps[t][(c + 1) % 3], static_cast<int>(t)});
  }
  std::sort(edges.begin(), edges.end());
  const double cosAngle = std::cos(kCutFaceAngleDegrees * 3.14159265358979323846 / 180.0);
  std::vector<std::pair<int, int>> thinNeighbours;
  for (const auto& e : edges) {
    const auto opposite = std::lower_bound(edges.begin(), edges.end(), std::array<int, 3>{e[1], e[0], -1});
    if (opposite == edges.end() || (*opposite)[0] != e[1] || (*opposite)[1] != e[0]) continue;
    const size_t a = static_cast<size_t>(e[2]), b = static_cast<size_t>((*opposite)[2]);
    if (thin(a) || thin(b)) {
      thinNeighbours.push_back({static_cast<int>(a), static_cast<int>(b)});
    } else if (Dot(unit[a], unit[b]) >= cosAngle) {
      parent[static_cast<size_t>(root(static_cast<int>(a)))] = root(static_cast<int>(b));
    }
  }
  for (const auto& [a, b] : thinNeighbours) {
    if (thin(static_cast<size_t>(a)) && !thin(static_cast<size_t>(b)) && parent[static_cast<size_t>(a)] == a) parent[static_cast<size_t>(a)] = root(b);
  }
  std::vector<Vec3d> sum(count);
  for (size_t t = 0; t < count; ++t) sum[static_cast<size_t>(root(static_cast<int>(t)))] = sum[static_cast<size_t>(root(static_cast<int>(t)))] + area[t];
  std::vector<Vec3d> normals(count);
  for (size_t t = 0; t < count; ++t) normals[t] = sum[static_cast<size_t>(root(static_cast<int>(t)))];
  return normals;
}

// Cap corners' planar UVs, in the frame of their cut face's normal.
void AddPlanarUvs(const Fragment& fragment, UvList& uvs, ShadedPart& part) {
  const std::vector<Vec3d> faceNormals = CutFaceNormals(fragment.mesh, part.triangles);
  for (size_t t = 0; t < part.triangles.size(); ++t) {
    std::array<int, 3> corner;
    for (size_t c = 0; c < 3; ++c) {
      const attributes::Uv uv = attributes::PlanarUv(faceNormals[t], fragment.mesh.points[static_cast<size_t>(part.triangles[t][c])]);
      corner[c] = uvs.Add(ExactUvKey(uv), uv);
    }
    part.cornerUvs.push_back(corner);
  }
}

}  // namespace

ShadedFragment ShadeFragment(const Fragment& fragment, int emissionIndex, const attributes::SurfaceAttributes* surface) {
  ShadedFragment shaded;
  shaded.name = "fragment_" + std::to_string(emissionIndex);
  shaded.centroid = Centroid(fragment.mesh);
  shaded.physics = fragment.physics;
  shaded.positions = fragment.mesh.points;
  const bool withSurface = surface && !surface->empty() && fragment.sourceTriangles.size() == fragment.mesh.triangles.size();
  std::vector<int> exterior, caps;
  for (size_t t = 0; t < fragment.mesh.triangles.size(); ++t) {
    const bool cap = (t < fragment.capFlags.size() && fragment.capFlags[t]) ||
                     (withSurface && fragment.sourceTriangles[t] < 0);
    (cap ? caps : exterior).push_back(static_cast<int>(t));
  }
  NormalList normals(shaded.normals);
  if (!withSurface) {
    ShadeSmooth(fragment.mesh, exterior, normals, shaded.exterior);
    ShadeFlat(fragment.mesh, caps, normals, shaded.interior);
    return shaded;
  }
  // Surface triangles in runs of one material, in fragment order within each.
  std::stable_sort(exterior.begin(), exterior.end(), [&](int a, int b) {
    const auto material = [&](int t) {
      return surface->triangles[static_cast<size_t>(fragment.sourceTriangles[static_cast<size_t>(t)])].material;
    };
    return material(a) < material(b);
  });
  UvList uvs(shaded.uvs);
  if (!surface->hasNormals) ShadeSmooth(fragment.mesh, exterior, normals, shaded.exterior);
  ShadeFromSource(fragment, exterior, *surface, normals, uvs, shaded.exterior);
  ShadeFlat(fragment.mesh, caps, normals, shaded.interior);
  AddPlanarUvs(fragment, uvs, shaded.interior);
  return shaded;
}

std::vector<ShadedFragment> ShadeFragments(const std::vector<Fragment>& fragments,
                                           const attributes::SurfaceAttributes* surface) {
  std::vector<ShadedFragment> shaded;
  shaded.reserve(fragments.size());
  for (size_t k = 0; k < fragments.size(); ++k) shaded.push_back(ShadeFragment(fragments[k], static_cast<int>(k), surface));
  return shaded;
}

}  // namespace app
