// Nearest input triangle per fragment triangle, barycentric interpolation, and
// the cut planes' UV frames.
#include "attributes/AttributeTransfer.h"

#include "attributes/Charts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace attributes {
namespace {

// Keeps the order of surface.triangles, because Find uses the grid's candidate numbers as indices
// into that list.
std::vector<std::array<Vec3d, 3>> CornersOf(const SurfaceAttributes& surface) {
  std::vector<std::array<Vec3d, 3>> corners;
  corners.reserve(surface.triangles.size());
  for (const SourceTriangle& t : surface.triangles) corners.push_back(t.corners);
  return corners;
}

double DiagonalOf(const SurfaceAttributes& surface) {
  if (surface.triangles.empty()) return 0.0;
  Vec3d low = surface.triangles[0].corners[0], high = low;
  for (const SourceTriangle& t : surface.triangles) {
    for (const Vec3d& p : t.corners) {
      low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
      high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
  }
  return Length(high - low);
}

// The tolerance scales with the model: a box diagonal of 2 gives 0.002.
double SourceTolerance(const SurfaceAttributes& surface) { return kSourceDistanceFraction * DiagonalOf(surface); }

// A triangle without area gives the zero vector, which Find tests for as "no normal".
Vec3d UnitNormal(const std::array<Vec3d, 3>& t) {
  const Vec3d n = Cross(t[1] - t[0], t[2] - t[0]);
  const double length = Length(n);
  return length > 0.0 ? n / length : Vec3d{};
}

Vec3d At(const std::array<Vec3d, 3>& t, const std::array<double, 3>& w) {
  return t[0] * w[0] + t[1] * w[1] + t[2] * w[2];
}

}  // namespace

// Rules out the corners and edges one after another through the signs of dot products, and only
// then takes the face. For the triangle (0,0,0), (1,0,0), (0,1,0) and p = (0.5,-1,0), d1 = 0.5, d3
// = -0.5 and vc = -1, so the first edge answers with weights 0.5, 0.5, 0.
std::array<double, 3> NearestWeights(const std::array<Vec3d, 3>& t, const Vec3d& p) {
  // The regions of the triangle's Voronoi diagram: three corners, three edges, the face.
  const Vec3d ab = t[1] - t[0], ac = t[2] - t[0], ap = p - t[0];
  const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  if (d1 <= 0.0 && d2 <= 0.0) return {1.0, 0.0, 0.0};
  const Vec3d bp = p - t[1];
  const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
  if (d3 >= 0.0 && d4 <= d3) return {0.0, 1.0, 0.0};
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
    const double v = d1 / (d1 - d3);
    return {1.0 - v, v, 0.0};
  }
  const Vec3d cp = p - t[2];
  const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
  if (d6 >= 0.0 && d5 <= d6) return {0.0, 0.0, 1.0};
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
    const double w = d2 / (d2 - d6);
    return {1.0 - w, 0.0, w};
  }
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
    // The share of the way from the second corner to the third; p = (1,1,0) on the same triangle
    // gives 1 / (1 + 1) = 0.5.
    const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    return {0.0, 1.0 - w, w};
  }
  // va, vb and vc are in proportion to the areas opposite the three corners. For p = (0.25,0.25,0)
  // they are 0.5, 0.25 and 0.25, which are already the weights.
  const double sum = va + vb + vc;
  // The negated test also catches a NaN sum, which a plain sum <= 0.0 would let through.
  if (!(sum > 0.0)) return {1.0, 0.0, 0.0};  // a degenerate triangle: its first corner
  const double v = vb / sum, w = vc / sum;
  return {1.0 - v - w, v, w};
}

CornerAttributes InterpolateAt(const SourceTriangle& source, const Vec3d& p, bool extend) {
  const std::array<double, 3> w = extend ? PlaneWeights(source.corners, p) : NearestWeights(source.corners, p);
  CornerAttributes out;
  out.uv = {source.uvs[0].u * w[0] + source.uvs[1].u * w[1] + source.uvs[2].u * w[2],
            source.uvs[0].v * w[0] + source.uvs[1].v * w[1] + source.uvs[2].v * w[2]};
  // Blending unit normals shortens them: halfway between (1,0,0) and (0,1,0) the length is about
  // 0.71, so the result is scaled back to 1. Zero normals stay zero.
  const Vec3d n = At(source.normals, w);
  const double length = Length(n);
  out.normal = length > 0.0 ? n / length : Vec3d{};
  return out;
}

// A normal and its opposite give the same result: (0,0,-1) has a negative dot product with
// kCanonicalSide and turns into (0,0,1). A zero n is taken as +z.
Vec3d CanonicalPlaneNormal(const Vec3d& n) {
  const double length = Length(n);
  const Vec3d unit = length > 0.0 ? n / length : Vec3d{0.0, 0.0, 1.0};
  return Dot(unit, kCanonicalSide) < 0.0 ? unit * -1.0 : unit;
}

Uv PlanarUv(const Vec3d& n, const Vec3d& p) {
  const Vec3d m = CanonicalPlaneNormal(n);
  const Vec3d first = Normalized(kFrameHelper);
  const double cosSwitch = std::cos(kHelperSwitchDegrees * 3.14159265358979323846 / 180.0);
  // The cross product below vanishes when the helper is parallel to m. The second helper lies more
  // than 80 degrees from the first, so it is far from parallel wherever it takes over.
  const Vec3d helper = std::fabs(Dot(first, m)) > cosSwitch ? kSecondHelper : kFrameHelper;
  const Vec3d u = Normalized(Cross(helper, m));
  const Vec3d v = Cross(m, u);
  return {Dot(p, u), Dot(p, v)};
}

// Keeps a reference, so surface must outlive the locator. tolerance_ has to stay declared before
// grid_, since members are initialized in declaration order and the grid is built with it.
SourceLocator::SourceLocator(const SurfaceAttributes& surface)
    : surface_(surface), tolerance_(SourceTolerance(surface)), grid_(CornersOf(surface), tolerance_) {}

int32_t SourceLocator::Find(const std::array<Vec3d, 3>& triangle) const {
  const Vec3d low{std::min({triangle[0].x, triangle[1].x, triangle[2].x}),
                  std::min({triangle[0].y, triangle[1].y, triangle[2].y}),
                  std::min({triangle[0].z, triangle[1].z, triangle[2].z})};
  const Vec3d high{std::max({triangle[0].x, triangle[1].x, triangle[2].x}),
                   std::max({triangle[0].y, triangle[1].y, triangle[2].y}),
                   std::max({triangle[0].z, triangle[1].z, triangle[2].z})};
  // One buffer per thread, so that workers can call Find on a shared locator at the same time.
  thread_local std::vector<int32_t> candidates;
  grid_.Near(low, high, candidates);
  const Vec3d normal = UnitNormal(triangle);
  const double cosAngle = std::cos(kSourceAngleDegrees * 3.14159265358979323846 / 180.0);
  // Best first by plane agreement (a triangle too thin for a normal agrees with
  // any), then by the farthest corner's distance; ties to the lower index.
  int32_t best = -1;
  bool bestAgrees = false;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (const int32_t c : candidates) {
    const std::array<Vec3d, 3>& source = surface_.triangles[static_cast<size_t>(c)].corners;
    double farthest = 0.0;
    // Measures the worst corner, so a single corner out of tolerance rejects the candidate even if
    // the other two lie on it.
    for (const Vec3d& p : triangle) farthest = std::max(farthest, Length(p - At(source, NearestWeights(source, p))));
    if (farthest > tolerance_) continue;
    // The absolute value accepts a source triangle wound the other way.
    const bool agrees = Length(normal) == 0.0 || std::fabs(Dot(normal, UnitNormal(source))) >= cosAngle;
    // Agreement outranks distance: an agreeing candidate at 0.0008 beats a disagreeing one at
    // 0.0001. It is a preference, not a filter, so a disagreeing candidate within tolerance is
    // still returned when none agrees.
    if ((agrees && !bestAgrees) || (agrees == bestAgrees && farthest < bestDistance)) {
      best = c;
      bestAgrees = agrees;
      bestDistance = farthest;
    }
  }
  return best;
}

std::vector<int32_t> FindSourceTriangles(const SourceLocator& locator, const std::vector<Vec3d>& points,
                                         const std::vector<std::array<int, 3>>& triangles,
                                         const std::vector<uint8_t>& isCap) {
  std::vector<int32_t> sources(triangles.size(), -1);
  for (size_t t = 0; t < triangles.size(); ++t) {
    // Caps skip the search and keep -1. A triangle past the end of isCap counts as surface.
    if (t < isCap.size() && isCap[t]) continue;
    const auto& tri = triangles[t];
    sources[t] = locator.Find({points[static_cast<size_t>(tri[0])], points[static_cast<size_t>(tri[1])],
                               points[static_cast<size_t>(tri[2])]});
  }
  return sources;
}

}  // namespace attributes
