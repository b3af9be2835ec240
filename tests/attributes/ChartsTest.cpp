// Charts: flat pieces under one affine UV map, one normal and one material,
// on a strip of quads in a plane where each case breaks one condition at a
// column, and the plane weights that extend a chart's map over it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "attributes/Charts.h"

namespace {

using namespace attributes;

// The column is passed on its own because a position cannot tell on which side of a break it lies:
// at x = 4 columns 3 and 4 share corners but may need different UVs, materials or normals.
struct StripCase {
  const char* what;
  std::function<Vec3d(double x, double y)> point;
  std::function<Uv(double x, double y, int column)> uv;
  std::function<int32_t(int column)> material;
  std::function<Vec3d(int column)> normal;
  size_t charts;  // 0: more than one, each checked against its first triangle's map
};

// n unit quads along x, two triangles each, corners shared by position; a
// column's triangles take that column's material, normal and UVs.
SurfaceAttributes Strip(const StripCase& c, int n) {
  // Neighbouring quads call `point` with the same doubles along their common side, so their
  // corners match exactly and the pieces can be joined by position.
  SurfaceAttributes strip;
  strip.hasNormals = true;
  strip.materials = {{"a", {1, 1, 1}, "", "", ""}, {"b", {1, 1, 1}, "", "", ""}};
  for (int i = 0; i < n; ++i) {
    const double x0 = i, x1 = i + 1;
    const std::array<std::array<double, 2>, 4> quad = {{{x0, 0}, {x1, 0}, {x1, 1}, {x0, 1}}};
    // Both triangles hold the diagonal from corner 0 to corner 2 and turn the same way, so a flat
    // strip has one orientation throughout.
    for (const std::array<int, 3> corners : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
      SourceTriangle t;
      for (size_t k = 0; k < 3; ++k) {
        const auto& q = quad[static_cast<size_t>(corners[k])];
        t.corners[k] = c.point(q[0], q[1]);
        t.uvs[k] = c.uv(q[0], q[1], i);
        t.normals[k] = c.normal(i);
      }
      t.material = c.material(i);
      strip.triangles.push_back(t);
    }
  }
  return strip;
}

// Evaluates the affine UV map of `t` at any point of its plane. Outside the triangle some weights
// are negative, which continues the map instead of clamping it to the triangle.
Uv MapAt(const SourceTriangle& t, const Vec3d& p) {
  const std::array<double, 3> w = PlaneWeights(t.corners, p);
  return {t.uvs[0].u * w[0] + t.uvs[1].u * w[1] + t.uvs[2].u * w[2], t.uvs[0].v * w[0] + t.uvs[1].v * w[1] + t.uvs[2].v * w[2]};
}

TEST(Charts, OneChartPerFlatPieceUnderOneMap) {
  const auto flat = [](double x, double y) { return Vec3d{x, y, 0}; };
  const auto affine = [](double x, double y, int) { return Uv{0.5 * x + 0.1 * y, y}; };
  const auto oneMaterial = [](int) { return 0; };
  const auto up = [](int) { return Vec3d{0, 0, 1}; };
  // Each case after the first breaks one condition, except the last, whose map changes a little in
  // every column. There neighbouring columns differ in slope by only 8e-6, yet the first column's
  // map misses u by 4e-6 * x * (x - 1): 8e-6 at x = 2, but 2.4e-5 at x = 3, beyond the 2e-5
  // allowed below.
  const StripCase cases[] = {
      {"one affine map", flat, affine, oneMaterial, up, 1},
      {"a UV seam at x = 4", flat, [](double x, double y, int i) { return Uv{0.5 * x + (i >= 4 ? 1.0 : 0.0), y}; },
       oneMaterial, up, 2},
      {"a second material from column 4", flat, affine, [](int i) { return i >= 4 ? 1 : 0; }, up, 2},
      {"folded at x = 4", [](double x, double y) { return Vec3d{x, y, x > 4 ? 0.1 * (x - 4) : 0.0}; }, affine, oneMaterial,
       up, 2},
      {"another normal from column 4", flat, affine, oneMaterial,
       [](int i) { return i >= 4 ? Normalized(Vec3d{0, 0.01, 1}) : Vec3d{0, 0, 1}; }, 2},
      {"a map that bends slowly", flat, [](double x, double y, int) { return Uv{x + 4e-6 * x * x, y}; }, oneMaterial, up, 0},
  };
  for (const StripCase& c : cases) {
    SurfaceAttributes strip = Strip(c, 12);
    FindCharts(strip);
    ASSERT_EQ(strip.chartOf.size(), strip.triangles.size()) << c.what;
    std::set<int32_t> charts(strip.chartOf.begin(), strip.chartOf.end());
    if (c.charts > 0) {
      EXPECT_EQ(charts.size(), c.charts) << c.what;
    } else {
      // The exact number would depend on the tolerance used for joining, so only a split is
      // required.
      EXPECT_GT(charts.size(), 1u) << c.what;
    }
    for (size_t t = 0; t < strip.triangles.size(); ++t) {
      const int32_t first = strip.chartOf[t];
      EXPECT_LE(first, static_cast<int32_t>(t)) << c.what << ": a chart is named by its first triangle";
      // The naming triangle must belong to its own chart, so one lookup reaches the name and no
      // chain has to be followed.
      EXPECT_EQ(strip.chartOf[static_cast<size_t>(first)], first) << c.what;
      const SourceTriangle& head = strip.triangles[static_cast<size_t>(first)];
      EXPECT_EQ(strip.triangles[t].material, head.material) << c.what;
      for (size_t k = 0; k < 3; ++k) {
        // Comparing with the chart's first triangle, not with a neighbour, keeps small differences
        // from adding up unnoticed along the strip.
        const Uv uv = MapAt(head, strip.triangles[t].corners[k]);
        EXPECT_NEAR(uv.u, strip.triangles[t].uvs[k].u, 2e-5) << c.what << ", triangle " << t;
        EXPECT_NEAR(uv.v, strip.triangles[t].uvs[k].v, 2e-5) << c.what << ", triangle " << t;
      }
    }
    // Sizes are read at the index of the chart's first triangle, the only entries checked here.
    for (const int32_t chart : charts) {
      const auto size = std::count(strip.chartOf.begin(), strip.chartOf.end(), chart);
      EXPECT_EQ(strip.chartSize[static_cast<size_t>(chart)], size) << c.what;
    }
  }
}

TEST(PlaneWeights, ExtendTheTrianglesMapOverItsPlane) {
  const std::array<Vec3d, 3> t = {Vec3d{0, 0, 1}, Vec3d{2, 0, 1}, Vec3d{0, 4, 1}};
  // The last point is off the plane and outside the triangle: its weights are 2, -0.5 and -0.5,
  // which give (-1, -2, 1), the point straight below it.
  for (const Vec3d& p : {Vec3d{0.5, 1, 1}, Vec3d{3, 3, 1}, Vec3d{-1, -2, 7}}) {
    const std::array<double, 3> w = PlaneWeights(t, p);
    const Vec3d at = t[0] * w[0] + t[1] * w[1] + t[2] * w[2];
    EXPECT_NEAR(Length(at - Vec3d{p.x, p.y, 1}), 0.0, 1e-14) << "the projection, however far outside";
  }
}

}  // namespace
