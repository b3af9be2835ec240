// Lean triangles: planar regions, the vertices they keep, each region triangulated
// again from its boundary loops, and the checks that decide whether the result
// replaces the mesh.
#include "simplify/LeanTriangles.h"

#include <algorithm>
#include <cmath>

#include "cap/Cap.h"
#include "cap/CapCheck.h"
#include "core/List.h"
#include "core/ScratchArena.h"
#include "simplify/KeptVertices.h"
#include "simplify/MeshTopology.h"
#include "simplify/PlanarRegions.h"

namespace {

constexpr int32_t kArenaBytes = 1 << 22;

// Triangles of each region, in triangle order: byRegion[start[r] .. start[r + 1]).
struct RegionTriangles {
  std::vector<int32_t> start;
  std::vector<int32_t> byRegion;
};

RegionTriangles GroupByRegion(const PlanarRegions& regions) {
  RegionTriangles g;
  g.start.assign(regions.regions.size() + 1, 0);
  for (int32_t r : regions.regionOf) ++g.start[r + 1];
  for (size_t r = 0; r < regions.regions.size(); ++r) g.start[r + 1] += g.start[r];
  g.byRegion.resize(regions.regionOf.size());
  std::vector<int32_t> fill(g.start.begin(), g.start.end() - 1);
  for (int32_t t = 0; t < static_cast<int32_t>(regions.regionOf.size()); ++t) {
    g.byRegion[fill[regions.regionOf[t]]++] = t;
  }
  return g;
}

// The boundary loops of regions, one region at a time: loop l's vertices along
// the region's winding are vertices[start[l] .. start[l + 1]). The edge buffers
// are kept from region to region, so that a fragment's many small regions do not
// each allocate their own.
struct RegionLoops {
  std::vector<int32_t> vertices;
  std::vector<int32_t> start;
  std::vector<std::pair<int32_t, int32_t>> edges;  // (from, to)
  std::vector<uint8_t> used;
  int32_t Count() const { return static_cast<int32_t>(start.size()) - 1; }
};

// Fills loops with a region's boundary loops; false when a vertex starts two
// boundary edges of the region (its loops touch there) or a loop does not close.
bool BoundaryLoops(const LeanMesh& mesh, const MeshTopology& topology, const PlanarRegions& regions,
                   const RegionTriangles& grouped, int32_t region, RegionLoops& loops) {
  std::vector<std::pair<int32_t, int32_t>>& edges = loops.edges;
  edges.clear();
  for (int32_t i = grouped.start[region]; i < grouped.start[region + 1]; ++i) {
    const int32_t t = grouped.byRegion[i];
    for (int k = 0; k < 3; ++k) {
      if (regions.regionOf[TriangleOf(topology.twin[3 * t + k])] == region) continue;
      edges.emplace_back(mesh.triangles[t][k], mesh.triangles[t][(k + 1) % 3]);
    }
  }
  std::sort(edges.begin(), edges.end());
  for (size_t i = 1; i < edges.size(); ++i) {
    if (edges[i].first == edges[i - 1].first) return false;
  }
  loops.used.assign(edges.size(), 0);
  loops.vertices.clear();
  loops.start.assign(1, 0);
  for (size_t first = 0; first < edges.size(); ++first) {
    if (loops.used[first]) continue;
    size_t e = first;
    while (!loops.used[e]) {
      loops.used[e] = 1;
      loops.vertices.push_back(edges[e].first);
      const auto next = std::lower_bound(edges.begin(), edges.end(), std::make_pair(edges[e].second, INT32_MIN));
      if (next == edges.end() || next->first != edges[e].second) return false;
      e = static_cast<size_t>(next - edges.begin());
    }
    if (e != first) return false;
    loops.start.push_back(static_cast<int32_t>(loops.vertices.size()));
  }
  return loops.Count() > 0;
}

// Triangulates a region from the kept vertices of its loops, appending triangles
// of mesh vertex indices wound along the region's normal. False, nothing
// appended, when the triangulation does not cover the loops exactly.
bool TriangulateRegion(const LeanMesh& mesh, const PlanarRegion& region, const RegionLoops& loops,
                       const std::vector<uint8_t>& kept, std::vector<int32_t>& vertexOf,
                       std::vector<std::array<int32_t, 3>>& out) {
  if (Length(region.normal) == 0) return false;
  // A frame with u x v = normal, so counter-clockwise in (u, v) faces outward.
  const Vec3d& n = region.normal;
  const Vec3d axis = std::abs(n.x) <= std::abs(n.y) && std::abs(n.x) <= std::abs(n.z) ? Vec3d{1, 0, 0}
                     : std::abs(n.y) <= std::abs(n.z)                               ? Vec3d{0, 1, 0}
                                                                                    : Vec3d{0, 0, 1};
  const Vec3d u = Normalized(Cross(n, axis));
  const Vec3d v = Cross(n, u);
  for (;;) {
    ScratchArena::Reset();
    vertexOf.clear();
    ArenaList<Vec2f> points(64);
    ArenaList<int> segments(128);
    ArenaList<int> triangles(192);
    const Vec3d origin = mesh.points[loops.vertices[0]];
    bool tooFew = false;
    for (int32_t l = 0; l < loops.Count(); ++l) {
      const int32_t firstLocal = static_cast<int32_t>(vertexOf.size());
      for (int32_t i = loops.start[l]; i < loops.start[l + 1]; ++i) {
        const int32_t p = loops.vertices[i];
        if (!kept[p]) continue;
        const Vec3d d = mesh.points[p] - origin;
        points.Append(Vec2f(static_cast<float>(Dot(d, u)), static_cast<float>(Dot(d, v))));
        vertexOf.push_back(p);
      }
      const int32_t count = static_cast<int32_t>(vertexOf.size()) - firstLocal;
      tooFew = tooFew || count < 3;
      for (int32_t i = 0; i < count; ++i) {
        segments.Append(firstLocal + i);
        segments.Append(firstLocal + (i + 1) % count);
      }
    }
    if (tooFew) return false;
    if (!ScratchArena::Exhausted()) TriangulateCap(points, segments, triangles);
    if (ScratchArena::Exhausted()) {
      if (!ScratchArena::Grow()) return false;
      continue;
    }
    if (triangles.num == 0 || !CheckCap(points, segments, triangles).ExactCover()) return false;
    for (int32_t i = 0; i + 2 < triangles.num; i += 3) {
      out.push_back({vertexOf[triangles[i]], vertexOf[triangles[i + 1]], vertexOf[triangles[i + 2]]});
    }
    return true;
  }
}

double EnclosedVolume(const std::vector<Vec3d>& points, const std::vector<std::array<int32_t, 3>>& triangles,
                      const Vec3d& origin) {
  double volume = 0;
  for (const auto& t : triangles) {
    volume += Dot(points[t[0]] - origin, Cross(points[t[1]] - origin, points[t[2]] - origin));
  }
  return volume / 6.0;
}

// The mesh of the regions' new triangles, or their own where they keep them,
// region after region, its points compacted in their old order; regionOfNew
// gives each triangle's region.
void Assemble(const LeanMesh& mesh, const PlanarRegions& regions, const RegionTriangles& grouped,
              const std::vector<uint8_t>& keepsOwn, const std::vector<std::vector<std::array<int32_t, 3>>>& lean,
              LeanMesh& out, std::vector<int32_t>& regionOfNew) {
  out = LeanMesh{};
  regionOfNew.clear();
  std::vector<int32_t> newIndex(mesh.points.size(), -1);
  auto add = [&](const std::array<int32_t, 3>& t, int32_t r) {
    out.triangles.push_back(t);
    out.materials.push_back(regions.regions[r].material);
    regionOfNew.push_back(r);
    for (int32_t p : t) newIndex[p] = 0;
  };
  for (int32_t r = 0; r < static_cast<int32_t>(regions.regions.size()); ++r) {
    if (keepsOwn[r]) {
      for (int32_t i = grouped.start[r]; i < grouped.start[r + 1]; ++i) add(mesh.triangles[grouped.byRegion[i]], r);
    } else {
      for (const auto& t : lean[r]) add(t, r);
    }
  }
  for (size_t p = 0; p < mesh.points.size(); ++p) {
    if (newIndex[p] < 0) continue;
    newIndex[p] = static_cast<int32_t>(out.points.size());
    out.points.push_back(mesh.points[p]);
  }
  for (auto& t : out.triangles) {
    for (int32_t& p : t) p = newIndex[p];
  }
}

// The regions, ascending and once each, of the triangles on a directed edge that
// is used twice or not run back exactly once.
std::vector<int32_t> RegionsAtOpenEdges(const std::vector<std::array<int32_t, 3>>& triangles,
                                        const std::vector<int32_t>& regionOfNew) {
  struct DirectedEdge {
    int64_t key;
    int32_t triangle;
    bool operator<(const DirectedEdge& o) const { return key < o.key; }
  };
  std::vector<DirectedEdge> edges;
  edges.reserve(triangles.size() * 3);
  for (int32_t t = 0; t < static_cast<int32_t>(triangles.size()); ++t) {
    for (int k = 0; k < 3; ++k) {
      edges.push_back({(static_cast<int64_t>(triangles[t][k]) << 32) | triangles[t][(k + 1) % 3], t});
    }
  }
  std::sort(edges.begin(), edges.end());
  auto uses = [&](int64_t key) {
    const auto range = std::equal_range(edges.begin(), edges.end(), DirectedEdge{key, 0});
    return range.second - range.first;
  };
  std::vector<int32_t> open;
  for (const DirectedEdge& e : edges) {
    const int64_t back = ((e.key & 0xffffffff) << 32) | (e.key >> 32);
    if (uses(e.key) != 1 || uses(back) != 1) open.push_back(regionOfNew[e.triangle]);
  }
  std::sort(open.begin(), open.end());
  open.erase(std::unique(open.begin(), open.end()), open.end());
  return open;
}

bool HasTrianglesOfDistinctCorners(const std::vector<std::array<int32_t, 3>>& triangles) {
  for (const auto& t : triangles) {
    if (t[0] == t[1] || t[1] == t[2] || t[2] == t[0]) return false;
  }
  return !triangles.empty();
}

struct ArenaForCall {
  ArenaForCall() { ScratchArena::Open(kArenaBytes); }
  ~ArenaForCall() { ScratchArena::Close(); }
};

}  // namespace

LeanResult MakeLean(LeanMesh& mesh) {
  LeanResult result;
  result.trianglesBefore = result.trianglesAfter = static_cast<int32_t>(mesh.triangles.size());
  const int32_t pointCount = static_cast<int32_t>(mesh.points.size());
  if (ScratchArena::IsOpen() || mesh.materials.size() != mesh.triangles.size()) return result;
  MeshTopology topology;
  if (!BuildMeshTopology(mesh.triangles, pointCount, topology)) return result;
  Vec3d low = mesh.points[mesh.triangles[0][0]], high = low;
  for (const auto& t : mesh.triangles) {
    for (int32_t p : t) {
      for (int a = 0; a < 3; ++a) {
        low[a] = std::min(low[a], mesh.points[p][a]);
        high[a] = std::max(high[a], mesh.points[p][a]);
      }
    }
  }
  const double tolerance = kLeanDistanceFraction * Length(high - low);
  if (!(tolerance > 0)) return result;

  const PlanarRegions regions = FindPlanarRegions(mesh.points, mesh.triangles, mesh.materials, topology, tolerance);
  const RegionTriangles grouped = GroupByRegion(regions);
  const int32_t regionCount = static_cast<int32_t>(regions.regions.size());
  result.regions = regionCount;

  // A region that cannot be triangulated again keeps its triangles, and with them
  // every vertex it has, which may change the loops of its neighbours; so does a
  // region whose new triangles leave the mesh open (a fold of the input that lies
  // in its plane gives it an edge that another region uses too). Repeat until
  // every region either triangulates or keeps its own, and the mesh is closed.
  ArenaForCall arena;
  std::vector<uint8_t> keepsOwn(regionCount, 0);
  std::vector<uint8_t> forcedKept(pointCount, 0);
  auto keepOwn = [&](int32_t r) {
    keepsOwn[r] = 1;
    for (int32_t i = grouped.start[r]; i < grouped.start[r + 1]; ++i) {
      for (int32_t p : mesh.triangles[grouped.byRegion[i]]) forcedKept[p] = 1;
    }
  };
  std::vector<std::vector<std::array<int32_t, 3>>> lean(regionCount);
  RegionLoops loops;
  std::vector<int32_t> vertexOf;
  LeanMesh out;
  std::vector<int32_t> regionOfNew;
  bool openEdges = false;
  for (;;) {
    const std::vector<uint8_t> kept = FindKeptVertices(mesh.points, topology, regions, forcedKept, tolerance);
    bool gaveUp = false;
    for (int32_t r = 0; r < regionCount; ++r) {
      lean[r].clear();
      if (keepsOwn[r]) continue;
      if (BoundaryLoops(mesh, topology, regions, grouped, r, loops) &&
          TriangulateRegion(mesh, regions.regions[r], loops, kept, vertexOf, lean[r])) {
        continue;
      }
      keepOwn(r);
      gaveUp = true;
    }
    if (gaveUp) continue;
    Assemble(mesh, regions, grouped, keepsOwn, lean, out, regionOfNew);
    const std::vector<int32_t> open = RegionsAtOpenEdges(out.triangles, regionOfNew);
    openEdges = !open.empty();
    bool reverted = false;
    for (int32_t r : open) {
      if (keepsOwn[r]) continue;
      keepOwn(r);
      reverted = true;
    }
    if (!reverted) break;
  }
  for (int32_t r = 0; r < regionCount; ++r) result.keptRegions += keepsOwn[r];

  // Closed by index, as BuildMeshTopology would find it: no open edge (each
  // directed edge used once and run back once), and triangles, each of three
  // distinct corners (Assemble numbers every corner within the points).
  if (openEdges || !HasTrianglesOfDistinctCorners(out.triangles)) return result;
  const Vec3d centre = (low + high) * 0.5;
  const double before = EnclosedVolume(mesh.points, mesh.triangles, centre);
  const double after = EnclosedVolume(out.points, out.triangles, centre);
  if (!(std::abs(after - before) <= kLeanVolumeTolerance * std::abs(before))) return result;

  result.changed = true;
  result.trianglesAfter = static_cast<int32_t>(out.triangles.size());
  mesh = std::move(out);
  return result;
}
