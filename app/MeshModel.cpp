// Welding, volume, centroid, closedness and shell orientation of the tool's
// triangle meshes.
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

// Rebuilds the mesh on the points that mergedIndex maps each point to (indices
// into merged), in order of first use; triangles that repeat an index are dropped.
int Renumber(TriangleMesh& mesh, const std::vector<int>& mergedIndex, const std::vector<Vec3d>& merged,
             std::vector<uint8_t>* flags) {
  std::vector<int> compactIndex(merged.size(), -1);
  TriangleMesh result;
  result.points.reserve(merged.size());
  result.triangles.reserve(mesh.triangles.size());
  std::vector<uint8_t> keptFlags;
  if (flags) keptFlags.reserve(flags->size());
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

// Calls bad(triangle) for every directed edge that breaks closedness, as CountBadEdges counts them.
template <class Bad>
void VisitBadEdges(const TriangleMesh& mesh, Bad bad) {
  struct Edge {
    uint64_t key;
    int triangle;
    bool operator<(const Edge& other) const { return key < other.key; }
  };
  std::vector<Edge> edges;
  edges.reserve(mesh.triangles.size() * 3);
  auto key = [](int from, int to) { return (static_cast<uint64_t>(static_cast<uint32_t>(from)) << 32) | static_cast<uint32_t>(to); };
  for (size_t t = 0; t < mesh.triangles.size(); ++t) {
    const auto& tri = mesh.triangles[t];
    for (int c = 0; c < 3; ++c) edges.push_back({key(tri[c], tri[(c + 1) % 3]), static_cast<int>(t)});
  }
  std::sort(edges.begin(), edges.end());
  for (size_t i = 0; i < edges.size(); ++i) {
    const uint64_t k = edges[i].key;
    const bool repeated = (i > 0 && edges[i - 1].key == k) || (i + 1 < edges.size() && edges[i + 1].key == k);
    const int from = static_cast<int>(k >> 32);
    const int to = static_cast<int>(k & 0xFFFFFFFFu);
    const auto range = std::equal_range(edges.begin(), edges.end(), Edge{key(to, from), -1});
    if (repeated || range.second - range.first != 1) bad(edges[i].triangle);
  }
}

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
  firstIndex.reserve(mesh.points.size());
  std::vector<int> mergedIndex(mesh.points.size(), -1);
  std::vector<Vec3d> merged;
  merged.reserve(mesh.points.size());
  for (size_t i = 0; i < mesh.points.size(); ++i) {
    const Vec3d& p = mesh.points[i];
    auto [it, inserted] = firstIndex.try_emplace(PositionKey{FoldZero(p.x), FoldZero(p.y), FoldZero(p.z)},
                                                 static_cast<int>(merged.size()));
    if (inserted) merged.push_back(p);
    mergedIndex[i] = it->second;
  }

  return Renumber(mesh, mergedIndex, merged, flags);
}

void DropUnusedPoints(TriangleMesh& mesh) {
  std::vector<int> identity(mesh.points.size());
  for (size_t i = 0; i < identity.size(); ++i) identity[i] = static_cast<int>(i);
  const std::vector<Vec3d> points = mesh.points;
  Renumber(mesh, identity, points, nullptr);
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
  const size_t pointCount = mesh.points.size();
  for (const auto& t : mesh.triangles) {
    for (const int p : t) {
      if (p < 0 || static_cast<size_t>(p) >= pointCount) return CountBadEdgesBySorting(mesh);
    }
  }
  // The far ends of the edges leaving each point, sorted there: an edge's uses
  // and its reverse's are counted within two short lists.
  std::vector<int> start(pointCount + 1, 0);
  for (const auto& t : mesh.triangles) {
    for (const int p : t) ++start[static_cast<size_t>(p) + 1];
  }
  for (size_t p = 0; p < pointCount; ++p) start[p + 1] += start[p];
  std::vector<int> farEnd(static_cast<size_t>(start[pointCount]));
  std::vector<int> fill(start.begin(), start.end() - 1);
  for (const auto& t : mesh.triangles) {
    for (int c = 0; c < 3; ++c) farEnd[static_cast<size_t>(fill[static_cast<size_t>(t[c])]++)] = t[(c + 1) % 3];
  }
  const auto leaving = [&](int p) {
    return std::make_pair(farEnd.begin() + start[static_cast<size_t>(p)], farEnd.begin() + start[static_cast<size_t>(p) + 1]);
  };
  for (size_t p = 0; p < pointCount; ++p) {
    const auto [first, last] = leaving(static_cast<int>(p));
    std::sort(first, last);
  }
  int bad = 0;
  for (size_t p = 0; p < pointCount; ++p) {
    const auto [first, last] = leaving(static_cast<int>(p));
    for (auto run = first; run != last;) {
      const auto runEnd = std::upper_bound(run, last, *run);
      const auto uses = runEnd - run;
      const auto [backFirst, backLast] = leaving(*run);
      const auto back = std::equal_range(backFirst, backLast, static_cast<int>(p));
      if (uses != 1 || back.second - back.first != 1) bad += static_cast<int>(uses);
      run = runEnd;
    }
  }
  return bad;
}

int CountBadEdgesBySorting(const TriangleMesh& mesh) {
  // The edge keys alone, half the bytes to sort of VisitBadEdges' records.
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

int FindShells(const TriangleMesh& mesh, std::vector<int>& shellOfTriangle) {
  // Union-find over the points, each triangle joining its corners.
  std::vector<int> parent(mesh.points.size());
  for (size_t i = 0; i < parent.size(); ++i) parent[i] = static_cast<int>(i);
  const auto root = [&parent](int i) {
    while (parent[static_cast<size_t>(i)] != i) {
      parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
      i = parent[static_cast<size_t>(i)];
    }
    return i;
  };
  for (const auto& t : mesh.triangles) {
    for (int c = 1; c < 3; ++c) {
      const int a = root(t[0]), b = root(t[c]);
      if (a != b) parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    }
  }
  std::vector<int> shellOfRoot(mesh.points.size(), -1);
  int shells = 0;
  shellOfTriangle.assign(mesh.triangles.size(), -1);
  for (size_t t = 0; t < mesh.triangles.size(); ++t) {
    int& shell = shellOfRoot[static_cast<size_t>(root(mesh.triangles[t][0]))];
    if (shell < 0) shell = shells++;
    shellOfTriangle[t] = shell;
  }
  return shells;
}

double WindingNumber(const TriangleMesh& mesh, const std::vector<int>& triangles, const Vec3d& point) {
  // Sum of the solid angles the triangles subtend (Van Oosterom and Strackee).
  double solidAngle = 0.0;
  for (const int t : triangles) {
    const auto& tri = mesh.triangles[static_cast<size_t>(t)];
    const Vec3d a = mesh.points[static_cast<size_t>(tri[0])] - point;
    const Vec3d b = mesh.points[static_cast<size_t>(tri[1])] - point;
    const Vec3d c = mesh.points[static_cast<size_t>(tri[2])] - point;
    const double la = Length(a), lb = Length(b), lc = Length(c);
    const double numerator = Dot(a, Cross(b, c));
    const double denominator = la * lb * lc + Dot(a, b) * lc + Dot(a, c) * lb + Dot(b, c) * la;
    solidAngle += 2.0 * std::atan2(numerator, denominator);
  }
  return solidAngle / (4.0 * 3.14159265358979323846);
}

namespace {

// The shells of a mesh and how they nest: for every closed shell of nonzero
// volume the outermost closed shell around it (itself when none holds it).
struct ShellNesting {
  std::vector<int> shellOf;                   // per triangle
  std::vector<std::vector<int>> trianglesOf;  // per shell
  std::vector<char> closed;                   // per shell
  std::vector<double> volume;                 // per shell, 0 for open ones
  std::vector<int> outermost;                 // per shell; -1 for open or zero-volume ones
};

ShellNesting NestShells(const TriangleMesh& mesh) {
  ShellNesting nest;
  const size_t shells = static_cast<size_t>(FindShells(mesh, nest.shellOf));
  nest.trianglesOf.resize(shells);
  for (size_t t = 0; t < mesh.triangles.size(); ++t) {
    nest.trianglesOf[static_cast<size_t>(nest.shellOf[t])].push_back(static_cast<int>(t));
  }
  nest.closed.assign(shells, 1);
  VisitBadEdges(mesh, [&](int t) { nest.closed[static_cast<size_t>(nest.shellOf[static_cast<size_t>(t)])] = 0; });
  nest.volume.assign(shells, 0.0);
  nest.outermost.assign(shells, -1);

  std::vector<Box> boxes(shells);
  std::vector<size_t> closedShells;
  for (size_t s = 0; s < shells; ++s) {
    if (!nest.closed[s]) continue;
    TriangleMesh own;
    std::vector<int> localOf(mesh.points.size(), -1);
    for (const int t : nest.trianglesOf[s]) {
      std::array<int, 3> tri;
      for (int c = 0; c < 3; ++c) {
        int& local = localOf[static_cast<size_t>(mesh.triangles[static_cast<size_t>(t)][c])];
        if (local < 0) {
          local = static_cast<int>(own.points.size());
          own.points.push_back(mesh.points[static_cast<size_t>(mesh.triangles[static_cast<size_t>(t)][c])]);
        }
        tri[c] = local;
      }
      own.triangles.push_back(tri);
    }
    nest.volume[s] = SignedVolume(own);
    boxes[s] = ComputeBox(own.points);
    closedShells.push_back(s);
  }

  const auto holds = [](const Box& outer, const Box& inner) {
    for (int axis = 0; axis < 3; ++axis) {
      if (inner.min[axis] < outer.min[axis] || inner.max[axis] > outer.max[axis]) return false;
    }
    return true;
  };
  // A point just inside a shell: off the centre of its largest triangle, into
  // the side its volume says is inside, by a small part of the triangle's size,
  // so that it lies on no surface that merely touches the shell.
  const auto pointInside = [&](size_t shell) {
    Vec3d centre, normal;
    double largest = -1.0;
    for (const int t : nest.trianglesOf[shell]) {
      const auto& tri = mesh.triangles[static_cast<size_t>(t)];
      const Vec3d& a = mesh.points[static_cast<size_t>(tri[0])];
      const Vec3d& b = mesh.points[static_cast<size_t>(tri[1])];
      const Vec3d& c = mesh.points[static_cast<size_t>(tri[2])];
      const Vec3d n = Cross(b - a, c - a);
      const double area = Length(n);
      if (area > largest) {
        largest = area;
        normal = n;
        centre = (a + b + c) * (1.0 / 3.0);
      }
    }
    const double step = 1e-4 * std::sqrt(largest);
    return centre - normal * ((nest.volume[shell] > 0.0 ? step : -step) / largest);
  };
  for (const size_t shell : closedShells) {
    if (nest.volume[shell] == 0.0) continue;
    const Vec3d inside = pointInside(shell);
    size_t outermost = shell;
    for (const size_t other : closedShells) {
      if (other == shell || !holds(boxes[other], boxes[shell]) || !holds(boxes[other], boxes[outermost])) continue;
      if (std::fabs(WindingNumber(mesh, nest.trianglesOf[other], inside)) > 0.5) outermost = other;
    }
    nest.outermost[shell] = static_cast<int>(outermost);
  }
  return nest;
}

}  // namespace

ShellOrientation TurnShellsOutward(TriangleMesh& mesh) {
  const ShellNesting nest = NestShells(mesh);
  ShellOrientation result;
  result.shells = static_cast<int>(nest.trianglesOf.size());
  for (const char closed : nest.closed) result.closedShells += closed ? 1 : 0;
  // A nested shell keeps its orientation relative to the shell around it: a
  // cavity faces inwards, a solid inside a solid (an eye in a head) outwards,
  // and either is right. Only the outermost shell of a nest tells whether the
  // whole nest is inside out, so every shell follows its outermost container.
  std::vector<char> turn(nest.trianglesOf.size(), 0);
  for (size_t shell = 0; shell < nest.trianglesOf.size(); ++shell) {
    const int outermost = nest.outermost[shell];
    if (outermost < 0 || nest.volume[static_cast<size_t>(outermost)] >= 0.0) continue;
    turn[shell] = 1;
    result.turned.push_back(static_cast<int>(shell));
  }
  for (size_t t = 0; t < mesh.triangles.size(); ++t) {
    if (turn[static_cast<size_t>(nest.shellOf[t])]) std::swap(mesh.triangles[t][1], mesh.triangles[t][2]);
  }
  return result;
}

std::vector<TriangleMesh> SplitIntoSolids(const TriangleMesh& mesh) {
  const ShellNesting nest = NestShells(mesh);
  // Each shell joins the solid of its outermost container; open and flat shells
  // are solids of their own.
  std::vector<int> solidOfShell(nest.trianglesOf.size(), -1);
  int solids = 0;
  for (size_t shell = 0; shell < nest.trianglesOf.size(); ++shell) {
    const size_t root = nest.outermost[shell] < 0 ? shell : static_cast<size_t>(nest.outermost[shell]);
    if (solidOfShell[root] < 0) solidOfShell[root] = solids++;
    solidOfShell[shell] = solidOfShell[root];
  }
  std::vector<TriangleMesh> out(static_cast<size_t>(solids));
  std::vector<int> localOf(mesh.points.size(), -1);
  for (size_t t = 0; t < mesh.triangles.size(); ++t) {
    TriangleMesh& solid = out[static_cast<size_t>(solidOfShell[static_cast<size_t>(nest.shellOf[t])])];
    std::array<int, 3> tri;
    for (int c = 0; c < 3; ++c) {
      int& local = localOf[static_cast<size_t>(mesh.triangles[t][c])];
      if (local < 0) {
        local = static_cast<int>(solid.points.size());
        solid.points.push_back(mesh.points[static_cast<size_t>(mesh.triangles[t][c])]);
      }
      tri[c] = local;
    }
    solid.triangles.push_back(tri);
  }
  return out;
}

}  // namespace app
