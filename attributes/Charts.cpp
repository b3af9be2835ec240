// Charts by union-find over shared edges, found by sorting the edges' corner positions.
#include "attributes/Charts.h"

#include <algorithm>
#include <cmath>

namespace attributes {
namespace {

using Key = std::array<double, 6>;

// Ordering the two ends lexicographically gives an edge one key whichever way a triangle winds it:
// (1,0,0) to (0,0,0) and the reverse both give {0,0,0,1,0,0}. Coordinates are compared exactly, so
// corners that differ by one rounding step make different edges.
Key EdgeKey(const Vec3d& a, const Vec3d& b) {
  const std::array<double, 3> p{a.x, a.y, a.z}, q{b.x, b.y, b.z};
  return p < q ? Key{p[0], p[1], p[2], q[0], q[1], q[2]} : Key{q[0], q[1], q[2], p[0], p[1], p[2]};
}

// The weights are not clamped, so a point outside the triangle gets the UV its affine map would
// reach there.
Uv UvAt(const SourceTriangle& t, const Vec3d& p) {
  const std::array<double, 3> w = PlaneWeights(t.corners, p);
  return {t.uvs[0].u * w[0] + t.uvs[1].u * w[1] + t.uvs[2].u * w[2], t.uvs[0].v * w[0] + t.uvs[1].v * w[1] + t.uvs[2].v * w[2]};
}

// Every corner of b lies on a's plane, with a's normal and a's UV map.
bool Agrees(const SourceTriangle& a, const SourceTriangle& b, double planeTolerance, double uvTolerance, bool normals) {
  if (a.material != b.material) return false;
  const Vec3d na = Cross(a.corners[1] - a.corners[0], a.corners[2] - a.corners[0]);
  const Vec3d nb = Cross(b.corners[1] - b.corners[0], b.corners[2] - b.corners[0]);
  const double la = Length(na);
  // Written as !(x > 0) so that a NaN length is refused along with a zero one. The dot product
  // turns away triangles folded back onto each other or facing across a right angle.
  if (!(la > 0.0) || !(Length(nb) > 0.0) || Dot(na, nb) <= 0.0) return false;
  for (size_t c = 0; c < 3; ++c) {
    // na is not of unit length, so the division by la turns the dot product into a distance.
    if (std::fabs(Dot(b.corners[c] - a.corners[0], na)) / la > planeTolerance) return false;
    // Only a's first normal is compared here; a's other two are covered when FindCharts calls this
    // again with the triangles swapped.
    if (normals && Length(b.normals[c] - a.normals[0]) > 1e-9) return false;
    const Uv uv = UvAt(a, b.corners[c]);
    if (std::fabs(uv.u - b.uvs[c].u) > uvTolerance || std::fabs(uv.v - b.uvs[c].v) > uvTolerance) return false;
  }
  return true;
}

}  // namespace

// Solves p - t[0] = v * e0 + w * e1 in the least-squares sense by Cramer's rule, which drops the
// part of p off the plane. For corners (0,0,0), (2,0,0), (0,2,0) and p = (2,2,5), the denominator
// is 16 and v = w = 1, so the weights are {-1, 1, 1}.
std::array<double, 3> PlaneWeights(const std::array<Vec3d, 3>& t, const Vec3d& p) {
  const Vec3d e0 = t[1] - t[0], e1 = t[2] - t[0], d = p - t[0];
  const double d00 = Dot(e0, e0), d01 = Dot(e0, e1), d11 = Dot(e1, e1), d20 = Dot(d, e0), d21 = Dot(d, e1);
  const double denominator = d00 * d11 - d01 * d01;
  if (!(denominator > 0.0)) return {1.0, 0.0, 0.0};
  const double v = (d11 * d20 - d01 * d21) / denominator, w = (d00 * d21 - d01 * d20) / denominator;
  return {1.0 - v - w, v, w};
}

void FindCharts(SurfaceAttributes& surface) {
  const size_t count = surface.triangles.size();
  surface.chartOf.resize(count);
  // Each triangle starts as the root of its own chart.
  for (size_t t = 0; t < count; ++t) surface.chartOf[t] = static_cast<int32_t>(t);
  if (count == 0) {
    surface.chartSize.clear();
    return;
  }
  Vec3d low = surface.triangles[0].corners[0], high = low;
  double uvSize = 0.0;
  for (const SourceTriangle& t : surface.triangles) {
    for (size_t c = 0; c < 3; ++c) {
      const Vec3d& p = t.corners[c];
      low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
      high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
      uvSize = std::max({uvSize, std::fabs(t.uvs[c].u), std::fabs(t.uvs[c].v)});
    }
  }
  const double planeTolerance = kChartPlaneFraction * Length(high - low);
  // The tolerance grows with the largest UV magnitude but never falls below the constant: UVs up
  // to 8 allow 8e-6, UVs up to 0.1 still 1e-6.
  const double uvTolerance = kChartUvTolerance * std::max(1.0, uvSize);

  std::vector<std::pair<Key, int32_t>> edges;
  edges.reserve(3 * count);
  for (size_t t = 0; t < count; ++t) {
    const auto& c = surface.triangles[t].corners;
    for (size_t e = 0; e < 3; ++e) edges.push_back({EdgeKey(c[e], c[(e + 1) % 3]), static_cast<int32_t>(t)});
  }
  // Puts equal edges side by side. Ties are ordered by triangle index, so joins are tried in the
  // same order for the same input.
  std::sort(edges.begin(), edges.end());
  std::vector<int32_t>& parent = surface.chartOf;
  // Finds the root and halves the path on the way, pointing each visited triangle at its
  // grandparent. A root is its own parent, which ends the loop.
  const auto root = [&parent](int32_t t) {
    while (parent[static_cast<size_t>(t)] != t) t = parent[static_cast<size_t>(t)] = parent[static_cast<size_t>(parent[static_cast<size_t>(t)])];
    return t;
  };
  for (size_t i = 0; i < edges.size();) {
    size_t j = i + 1;
    while (j < edges.size() && edges[j].first == edges[i].first) ++j;
    // Only an edge of exactly two triangles joins them.
    if (j == i + 2) {
      const int32_t a = edges[i].second, b = edges[i + 1].second;
      const SourceTriangle& ta = surface.triangles[static_cast<size_t>(a)];
      const SourceTriangle& tb = surface.triangles[static_cast<size_t>(b)];
      const int32_t ra = root(a), rb = root(b);
      // Agrees tests only its second triangle's corners against the first one's plane and map,
      // hence both directions. The root test comes first because it is cheap, and it also skips an
      // edge that one triangle lists twice.
      if (ra != rb && Agrees(ta, tb, planeTolerance, uvTolerance, surface.hasNormals) &&
          Agrees(tb, ta, planeTolerance, uvTolerance, surface.hasNormals) &&
          Agrees(surface.triangles[static_cast<size_t>(ra)], tb, planeTolerance, uvTolerance, surface.hasNormals) &&
          Agrees(surface.triangles[static_cast<size_t>(rb)], ta, planeTolerance, uvTolerance, surface.hasNormals)) {
        // The lower index stays the root: the chart is named by its first triangle.
        parent[static_cast<size_t>(std::max(ra, rb))] = std::min(ra, rb);
      }
    }
    i = j;
  }
  surface.chartSize.assign(count, 0);
  for (size_t t = 0; t < count; ++t) {
    // Flattens the paths so that chartOf names the root directly; sizes are counted in the root's
    // slot only.
    parent[t] = root(static_cast<int32_t>(t));
    ++surface.chartSize[static_cast<size_t>(parent[t])];
  }
  // Copies each root's count to its members: for a chart of 2, 5 and 7, slot 2 holds 3, and slots
  // 5 and 7 take it. A root copies itself, so the order does not matter.
  for (size_t t = 0; t < count; ++t) surface.chartSize[t] = surface.chartSize[static_cast<size_t>(parent[t])];
}

}  // namespace attributes
