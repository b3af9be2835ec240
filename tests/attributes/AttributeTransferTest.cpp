// Attribute transfer: the nearest point's weights, the source triangle a
// fragment triangle lies in, interpolated UVs and normals, and the planar UVs
// of cuts (the same for both sides, isometric, steady under rounding).
#include <gtest/gtest.h>

#include <cmath>

#include "attributes/AttributeTransfer.h"

namespace {

using namespace attributes;

const std::array<Vec3d, 3> kTriangle = {Vec3d{0, 0, 0}, Vec3d{2, 0, 0}, Vec3d{0, 2, 0}};

TEST(NearestWeights, EachRegionOfTheTriangleGivesItsNearestPoint) {
  struct Case {
    const char* region;
    Vec3d p;
    Vec3d nearest;
  };
  const Case cases[] = {
      {"inside, above the plane", {0.5, 0.5, 3.0}, {0.5, 0.5, 0.0}},
      {"corner a", {-1.0, -1.0, 0.5}, {0, 0, 0}},
      {"corner b", {3.0, -0.5, 0.0}, {2, 0, 0}},
      {"corner c", {-0.2, 3.0, 0.0}, {0, 2, 0}},
      {"edge ab", {1.0, -1.0, 0.0}, {1, 0, 0}},
      {"edge ca", {-1.0, 1.5, 0.0}, {0, 1.5, 0}},
      {"edge bc", {2.0, 2.0, -1.0}, {1, 1, 0}},
  };
  for (const Case& c : cases) {
    const std::array<double, 3> w = NearestWeights(kTriangle, c.p);
    EXPECT_NEAR(w[0] + w[1] + w[2], 1.0, 1e-15) << c.region;
    for (const double weight : w) EXPECT_GE(weight, 0.0) << c.region;
    const Vec3d at = kTriangle[0] * w[0] + kTriangle[1] * w[1] + kTriangle[2] * w[2];
    EXPECT_NEAR(Length(at - c.nearest), 0.0, 1e-15) << c.region;
  }
}

// A unit cube, two triangles a face (split along the diagonal from its first corner), each face's UVs its own affine map of
// the face (u, v from two of the coordinates), its normals the face's, and
// the top (+z) one material, the rest another.
SurfaceAttributes Cube() {
  SurfaceAttributes cube;
  cube.hasNormals = true;
  cube.materials = {{"top", {1, 0, 0}, "", "", ""}, {"sides", {0, 1, 0}, "", "", ""}};
  for (int axis = 0; axis < 3; ++axis) {
    for (const double side : {0.0, 1.0}) {
      const auto point = [&](double a, double b) {
        Vec3d p;
        double* c[3] = {&p.x, &p.y, &p.z};
        *c[axis] = side;
        *c[(axis + 1) % 3] = a;
        *c[(axis + 2) % 3] = b;
        return p;
      };
      Vec3d normal;
      double* n[3] = {&normal.x, &normal.y, &normal.z};
      *n[axis] = side == 0.0 ? -1.0 : 1.0;
      const std::array<std::array<double, 2>, 4> quad = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
      for (const std::array<int, 3> corners : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
        SourceTriangle t;
        for (size_t c = 0; c < 3; ++c) {
          const auto& ab = quad[static_cast<size_t>(corners[c])];
          t.corners[c] = point(ab[0], ab[1]);
          t.uvs[c] = {0.25 * ab[0] + 0.1 * axis, 0.5 * ab[1] + side};
          t.normals[c] = normal;
        }
        if (side == 0.0) std::swap(t.corners[1], t.corners[2]), std::swap(t.uvs[1], t.uvs[2]);
        t.material = axis == 2 && side == 1.0 ? 0 : 1;
        cube.triangles.push_back(t);
      }
    }
  }
  return cube;
}

TEST(SourceLocator, FindsTheFaceTriangleAFragmentTriangleLiesIn) {
  const SurfaceAttributes cube = Cube();
  const SourceLocator locator(cube);
  struct Case {
    const char* what;
    std::array<Vec3d, 3> triangle;
    bool found;
  };
  const double off = 0.3 * locator.tolerance();
  const Case cases[] = {
      {"inside the top face", {Vec3d{0.3, 0.1, 1}, Vec3d{0.8, 0.2, 1}, Vec3d{0.6, 0.5, 1}}, true},
      {"moved off the face by a weld", {Vec3d{0.2, 0.6, 1 + off}, Vec3d{0.7, 0.8, 1 - off}, Vec3d{0.3, 0.9, 1}}, true},
      {"a sliver on the top edge of the +x face", {Vec3d{1, 0.2, 1}, Vec3d{1, 0.3, 1 - 1e-5}, Vec3d{1, 0.5, 1}}, true},
      {"a corner just beyond the face's rim", {Vec3d{0.5, 0.45, 1}, Vec3d{1 + off, 0.5, 1}, Vec3d{0.9, 0.1, 1}}, true},
      {"across the face's two triangles", {Vec3d{0.3, 0.1, 1}, Vec3d{0.8, 0.2, 1}, Vec3d{0.2, 0.7, 1}}, false},
      {"inside the cube", {Vec3d{0.2, 0.2, 0.5}, Vec3d{0.6, 0.2, 0.5}, Vec3d{0.3, 0.4, 0.5}}, false},
      {"parallel to a face beyond the tolerance", {Vec3d{0.2, 0.2, 1.01}, Vec3d{0.6, 0.2, 1.01}, Vec3d{0.3, 0.4, 1.01}}, false},
  };
  for (const Case& c : cases) {
    const int32_t source = locator.Find(c.triangle);
    ASSERT_EQ(source >= 0, c.found) << c.what;
    if (!c.found) continue;
    const SourceTriangle& t = cube.triangles[static_cast<size_t>(source)];
    // The source's plane is the fragment triangle's, and it holds the triangle's centre.
    const Vec3d normal = Normalized(Cross(c.triangle[1] - c.triangle[0], c.triangle[2] - c.triangle[0]));
    EXPECT_GT(std::fabs(Dot(normal, t.normals[0])), 0.99) << c.what;
    const Vec3d centre = (c.triangle[0] + c.triangle[1] + c.triangle[2]) / 3.0;
    const std::array<double, 3> w = NearestWeights(t.corners, centre);
    EXPECT_LT(Length(t.corners[0] * w[0] + t.corners[1] * w[1] + t.corners[2] * w[2] - centre), locator.tolerance()) << c.what;
  }
}

TEST(SourceLocator, SurfaceTrianglesOnAFaceCarryItsAffineUvsAndNormal) {
  const SurfaceAttributes cube = Cube();
  const SourceLocator locator(cube);
  const std::vector<Vec3d> points = {{0.3, 0.1, 1}, {0.9, 0.2, 1}, {0.8, 0.7, 1}, {0.5, 0.5, 0.5}};
  const std::vector<std::array<int, 3>> triangles = {{0, 1, 2}, {0, 1, 3}};
  const std::vector<int32_t> sources = FindSourceTriangles(locator, points, triangles, {0, 1});
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[1], -1) << "a cap has no source";
  ASSERT_GE(sources[0], 0);
  const SourceTriangle& top = cube.triangles[static_cast<size_t>(sources[0])];
  EXPECT_EQ(top.material, 0);
  for (const int p : triangles[0]) {
    // The top face (axis 2, side 1) maps (x, y) to (0.25 x + 0.2, 0.5 y + 1): in either of its triangles.
    const CornerAttributes at = InterpolateAt(top, points[static_cast<size_t>(p)]);
    const Vec3d& q = points[static_cast<size_t>(p)];
    EXPECT_NEAR(at.uv.u, 0.25 * q.x + 0.2, 1e-12);
    EXPECT_NEAR(at.uv.v, 0.5 * q.y + 1.0, 1e-12);
    EXPECT_NEAR(Length(at.normal - Vec3d{0, 0, 1}), 0.0, 1e-15);
  }
}

TEST(PlanarUv, BothSidesOfACutAgreeAndDistancesAreWorldUnits) {
  const Vec3d normals[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, Normalized(Vec3d{1, 1, 0}), Normalized(Vec3d{1, -2, 3}),
                           Normalized(Vec3d{-0.3, 0.1, -5}), Normalized(kCanonicalSide), Normalized(kFrameHelper), Normalized(kSecondHelper)};
  for (const Vec3d& n : normals) {
    // Two points of the plane through (1, 2, 3).
    const Vec3d helper = std::fabs(n.x) < 0.9 ? Vec3d{1, 0, 0} : Vec3d{0, 1, 0};
    const Vec3d a = Normalized(Cross(n, helper)), b = Cross(n, a);
    const Vec3d p = Vec3d{1, 2, 3} + a * 0.7 - b * 0.2, q = Vec3d{1, 2, 3} - a * 1.9 + b * 2.5;
    const Uv front = PlanarUv(n, p), back = PlanarUv(n * -1.0, p);
    EXPECT_EQ(front, back) << "the two sides of the cut";
    // Rounding of one cap's normals moves its UVs by rounding only.
    const Uv nearby = PlanarUv(Normalized(n + Vec3d{1e-12, -1e-12, 2e-12}), p);
    EXPECT_NEAR(nearby.u, front.u, 1e-9);
    EXPECT_NEAR(nearby.v, front.v, 1e-9);
    // The same texel density on every cut: the frame is orthonormal in the plane.
    const Uv other = PlanarUv(n * 3.0, q);
    EXPECT_NEAR(std::hypot(other.u - front.u, other.v - front.v), Length(q - p), 1e-12);
  }
}

}  // namespace
