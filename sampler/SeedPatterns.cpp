// Candidate points of each pattern, kept when the parity vote says inside.
#include "sampler/SeedPatterns.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "sampler/BoundsOps.h"

namespace Tessivar {
namespace {

// Skew unit directions (exact in binary to a few digits), far from the axes
// and from each other, so that no two rays graze the same edges of an
// axis-aligned mesh.
constexpr Vec3d kParityDirections[3] = {{0.48, 0.6, 0.64}, {-0.6, 0.64, 0.48}, {0.64, -0.48, 0.6}};
// Crossings one ray counts at most; a ray is cut short past it (and votes outside).
constexpr int kMaxCrossings = 100000;

Vec3f ToFloat(const Vec3d& p) { return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)}; }

double Diagonal(const Bounds3f& box) { return static_cast<double>(Length(Size(box))); }

// Crossings of the ray from p along dir, each counted once: after a hit the next
// query starts a little past it, so the two triangles of an edge it passes count as one.
int CountCrossings(const KdTree& tree, const TriangleSoup<VertexPosition>& soup, const Vec3d& p, const Vec3d& dir) {
  const double diagonal = Diagonal(tree.bounds);
  const Vec3d centre = (Vec3d(tree.bounds.min.x, tree.bounds.min.y, tree.bounds.min.z) +
                        Vec3d(tree.bounds.max.x, tree.bounds.max.y, tree.bounds.max.z)) * 0.5;
  const double length = 2.0 * (diagonal + Length(p - centre)) + 1.0;
  // Past a hit by a step above the float spacing of the coordinates.
  const double advance = std::max(1e-5, 1e-6 * (diagonal + Length(centre)));
  const Vec3f to = ToFloat(p + dir * length);
  double travelled = 0.0;
  int crossings = 0;
  while (crossings < kMaxCrossings && travelled < length - 1e-5) {
    RayHit hit;
    if (!tree.Intersect({ToFloat(p + dir * travelled), to}, soup, hit) || hit.triangle < 0) break;
    ++crossings;
    travelled += static_cast<double>(hit.t) + advance;
  }
  return crossings;
}

class PatternRandom {
 public:
  explicit PatternRandom(uint64_t seed) : engine_(seed) {}
  // Uniform in [0, 1): the top 53 bits, so the same on every standard library.
  double Unit() { return static_cast<double>(engine_() >> 11) * 0x1p-53; }

 private:
  std::mt19937_64 engine_;
};

class Placer {
 public:
  Placer(const KdTree& tree, const TriangleSoup<VertexPosition>& soup, const SeedPatternRequest& request)
      : tree_(tree), soup_(soup), request_(request), random_(request.randomSeed) {
    const Bounds3f box = soup.ComputeBounds();
    lo_ = {box.min.x, box.min.y, box.min.z};
    hi_ = {box.max.x, box.max.y, box.max.z};
    if (request.pattern == SeedPattern::kSurface) BuildAreaTable();
  }

  std::vector<Vec3d> Place() {
    std::vector<Vec3d> points;
    if (request_.count <= 0 || soup_.NumIndices() < 3 || !(lo_.x <= hi_.x)) return points;
    points.reserve(static_cast<size_t>(request_.count));
    for (int i = 0; i < request_.count; ++i) {
      bool placed = false;
      for (int attempt = 0; attempt < kMaxSeedPatternAttempts && !placed; ++attempt) {
        const Vec3d candidate = Candidate(i);
        if (IsInsideByParity(tree_, soup_, candidate)) {
          points.push_back(candidate);
          placed = true;
        }
      }
      if (!placed) break;
    }
    return points;
  }

 private:
  Vec3d Candidate(int i) {
    switch (request_.pattern) {
      case SeedPattern::kUniform: return InBox();
      case SeedPattern::kSurface: return i % 4 == 3 ? InBox() : NearSurface();
      case SeedPattern::kCluster: return i % 4 == 3 ? InBox() : InBall();
    }
    return InBox();
  }

  Vec3d InBox() {
    const double x = random_.Unit(), y = random_.Unit(), z = random_.Unit();
    return {lo_.x + (hi_.x - lo_.x) * x, lo_.y + (hi_.y - lo_.y) * y, lo_.z + (hi_.z - lo_.z) * z};
  }

  Vec3d InBall() {
    const double z = 2.0 * random_.Unit() - 1.0, phi = 2.0 * std::numbers::pi * random_.Unit();
    const double r = request_.radius * random_.Unit();
    const double ring = std::sqrt(std::max(0.0, 1.0 - z * z));
    return request_.impact + Vec3d(ring * std::cos(phi), ring * std::sin(phi), z) * r;
  }

  Vec3d Corner(int triangle, int k) const {
    const VertexPosition& v = soup_.Vertices()[soup_.Indices()[3 * triangle + k]];
    return {v.x, v.y, v.z};
  }

  void BuildAreaTable() {
    double sum = 0.0;
    for (int t = 0; t < soup_.NumIndices() / 3; ++t) {
      sum += Length(Cross(Corner(t, 1) - Corner(t, 0), Corner(t, 2) - Corner(t, 0)));
      cumulativeArea_.push_back(sum);
    }
  }

  Vec3d NearSurface() {
    if (cumulativeArea_.empty() || !(cumulativeArea_.back() > 0.0)) return InBox();
    const double pick = random_.Unit() * cumulativeArea_.back();
    const int t = static_cast<int>(std::upper_bound(cumulativeArea_.begin(), cumulativeArea_.end(), pick) -
                                   cumulativeArea_.begin());
    const int triangle = std::min(t, static_cast<int>(cumulativeArea_.size()) - 1);
    const Vec3d a = Corner(triangle, 0), b = Corner(triangle, 1), c = Corner(triangle, 2);
    // Uniform on the triangle: the square root folds the unit square onto it.
    const double s = std::sqrt(random_.Unit()), w = random_.Unit();
    const Vec3d onSurface = a * (1.0 - s) + b * (s * (1.0 - w)) + c * (s * w);
    const Vec3d normal = Cross(b - a, c - a);
    const double normalLength = Length(normal);
    const double u = random_.Unit();
    if (!(normalLength > 0.0)) return InBox();
    const Vec3d inward = normal * (-1.0 / normalLength);
    // Start the thickness ray just off the surface, so it does not meet its own triangle.
    const double diagonal = Length(hi_ - lo_);
    const double offset = 1e-6 * (diagonal + Length(onSurface));
    RayHit hit;
    const Vec3d from = onSurface + inward * offset;
    if (!tree_.Intersect({ToFloat(from), ToFloat(from + inward * (2.0 * diagonal))}, soup_, hit) || hit.triangle < 0) {
      return InBox();  // wound the other way here, or an open mesh; the vote decides
    }
    // A third of the thickness at most: deeper, the normals of a round part would
    // gather the points on its axis or centre.
    const double thickness = offset + static_cast<double>(hit.t);
    return onSurface + inward * (thickness / 3.0 * u * u * u);
  }

  const KdTree& tree_;
  const TriangleSoup<VertexPosition>& soup_;
  const SeedPatternRequest& request_;
  PatternRandom random_;
  Vec3d lo_, hi_;
  std::vector<double> cumulativeArea_;  // per triangle, twice the area of it and all before
};

}  // namespace

bool IsInsideByParity(const KdTree& tree, const TriangleSoup<VertexPosition>& soup, const Vec3d& p) {
  int inside = 0;
  for (const Vec3d& dir : kParityDirections) inside += CountCrossings(tree, soup, p, dir) % 2;
  return inside >= 2;
}

std::vector<Vec3d> PlaceSeedPattern(const KdTree& tree, const TriangleSoup<VertexPosition>& soup,
                                    const SeedPatternRequest& request) {
  return Placer(tree, soup, request).Place();
}

}  // namespace Tessivar
