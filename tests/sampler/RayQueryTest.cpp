#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <functional>
#include <optional>
#include <random>

#include "SoupFixtures.h"
#include "sampler/KdTree.h"

namespace {

using sampler_test::VectorSoup;
using Tessivar::RayHit;
using Tessivar::RaySegment;

TEST(IntersectTriangle, TwoSidedWithInclusiveEdgesAndRange) {
  const Vec3f p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0);
  const Vec3f up(0, 0, 1), down(0, 0, -1);
  struct Case {
    const char* name;
    Vec3f from, dir;
    float tNear, tFar;
    float scale;  // of the triangle
    bool hit;
    float t, u, v;
  };
  const std::vector<Case> cases = {
      {"inside", {0.25f, 0.25f, -1}, up, 0, 10, 1, true, 1, 0.25f, 0.25f},
      {"back face", {0.25f, 0.5f, 2}, down, 0, 10, 1, true, 2, 0.25f, 0.5f},
      {"edge u = 0", {0, 0.5f, -1}, up, 0, 10, 1, true, 1, 0, 0.5f},
      {"edge u + v = 1", {0.5f, 0.5f, -1}, up, 0, 10, 1, true, 1, 0.5f, 0.5f},
      {"corner", {0, 1, -1}, up, 0, 10, 1, true, 1, 0, 1},
      {"outside the hypotenuse", {0.6f, 0.6f, -1}, up, 0, 10, 1, false, 0, 0, 0},
      {"outside u < 0", {-0.01f, 0.5f, -1}, up, 0, 10, 1, false, 0, 0, 0},
      {"parallel", {-1, 0.25f, 0}, {1, 0, 0}, 0, 10, 1, false, 0, 0, 0},
      {"tiny: det 2e-6", {0.0002f, 0.0002f, -1}, up, 0, 10, 0.001f, false, 0, 0, 0},
      {"t at tFar", {0.25f, 0.25f, -1}, up, 0, 1, 1, true, 1, 0.25f, 0.25f},
      {"t beyond tFar", {0.25f, 0.25f, -1}, up, 0, 0.999f, 1, false, 0, 0, 0},
      {"t at tNear", {0.25f, 0.25f, -1}, up, 1, 2, 1, true, 1, 0.25f, 0.25f},
      {"t before tNear", {0.25f, 0.25f, -1}, up, 1.001f, 2, 1, false, 0, 0, 0},
      {"distance 0", {0.25f, 0.25f, 0}, up, 0, 2, 1, true, 0, 0.25f, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float t = -7, u = -7, v = -7;
    const bool hit = Tessivar::IntersectTriangle(c.from, c.dir, c.tNear, c.tFar, p0 * c.scale, p1 * c.scale,
                                                 p2 * c.scale, t, u, v);
    ASSERT_EQ(hit, c.hit);
    if (!hit) {
      EXPECT_EQ(t, -7.0f);  // nothing written on a miss
      continue;
    }
    EXPECT_EQ(t, c.t);
    EXPECT_EQ(u, c.u);
    EXPECT_EQ(v, c.v);
  }
}

TEST(ClipToBox, SlabsAndParallelRule) {
  const Bounds3f box{{0, 0, 0}, {1, 1, 1}};
  struct Case {
    const char* name;
    Vec3f from, to;
    bool passes;
    float tNear, tFar;
  };
  const std::vector<Case> cases = {
      {"through along x", {-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, true, 1, 2},
      {"starting inside", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 5}, true, 0, 0.5f},
      {"ends before the box", {-3, 0.5f, 0.5f}, {-2, 0.5f, 0.5f}, false, 0, 0},
      {"parallel outside", {1.5f, -1, 0.5f}, {1.5f, 2, 0.5f}, false, 0, 0},
      {"parallel on a face", {-1, 1, 0.5f}, {2, 1, 0.5f}, true, 1, 2},
      // |dir.y| = 5e-7: parallel, decided by the y range of the end points.
      {"nearly parallel, y range overlaps", {-1, 0.9f, 0.5f}, {999999, 1.4f, 0.5f}, true, 1, 2},
      {"nearly parallel, y range beyond", {-1, 1.1f, 0.5f}, {999999, 1.6f, 0.5f}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vec3f dir = c.to - c.from;
    float tNear = 0, tFar = dir.Normalize();
    ASSERT_EQ(Tessivar::ClipToBox(c.from, c.to, box, tNear, tFar), c.passes);
    if (!c.passes) continue;
    EXPECT_NEAR(tNear, c.tNear, 1e-6f);
    EXPECT_NEAR(tFar, c.tFar, 1e-6f);
  }
}

// Nearest hit by testing every triangle over the whole segment.
RayHit BruteForce(const VectorSoup& soup, const RaySegment& segment) {
  Vec3f dir = segment.to - segment.from;
  const float length = dir.Normalize();
  RayHit best;
  for (int t = 0; t < soup.NumTriangles(); ++t) {
    float d, u, v;
    if (Tessivar::IntersectTriangle(segment.from, dir, 0, length, soup.Corner(t, 0), soup.Corner(t, 1),
                                    soup.Corner(t, 2), d, u, v) &&
        d < best.t) {
      best = {t, d, u, v};
    }
  }
  return best;
}

// The t at which the segment hits one triangle, or -1.
float HitDistance(const VectorSoup& soup, const RaySegment& segment, int triangle) {
  Vec3f dir = segment.to - segment.from;
  const float length = dir.Normalize();
  float t, u, v;
  return Tessivar::IntersectTriangle(segment.from, dir, 0, length, soup.Corner(triangle, 0), soup.Corner(triangle, 1),
                                     soup.Corner(triangle, 2), t, u, v)
             ? t
             : -1.0f;
}

// Segments of the kinds that matter: random ones through the box, long
// axis-parallel lines from outside as the sampler casts them, such lines exactly
// through vertex coordinates (so through edges, corners and split planes, which
// lie at vertex coordinates), and segments that start on a vertex.
std::vector<RaySegment> Segments(const VectorSoup& soup, int perKind, uint32_t seed) {
  std::mt19937 random(seed);
  const Bounds3f box = soup.ComputeBounds();
  const Vec3f size = box.max - box.min;
  std::uniform_real_distribution<float> unit(-0.1f, 1.1f);
  std::uniform_int_distribution<int> anyVertex(0, static_cast<int>(soup.vertices.size()) - 1), anyAxis(0, 5);
  auto inBox = [&] {
    return Vec3f(box.min.x + size.x * unit(random), box.min.y + size.y * unit(random),
                 box.min.z + size.z * unit(random));
  };
  auto axisLine = [&](Vec3f p, int face) {
    const int axis = face / 2;
    const float sign = face % 2 ? -1.0f : 1.0f;
    p[axis] = sign > 0 ? box.min[axis] - 1 : box.max[axis] + 1;
    Vec3f dir;
    dir[axis] = sign;
    return RaySegment{p, p + dir * 999999.0f};
  };
  std::vector<RaySegment> segments;
  for (int i = 0; i < perKind; ++i) {
    segments.push_back({inBox(), inBox()});
    segments.push_back(axisLine(inBox(), anyAxis(random)));
    segments.push_back(axisLine(soup.vertices[static_cast<size_t>(anyVertex(random))].AsVec(), anyAxis(random)));
    segments.push_back({soup.vertices[static_cast<size_t>(anyVertex(random))].AsVec(), inBox()});
  }
  return segments;
}

struct AgreementCase {
  const char* name;
  std::function<std::optional<VectorSoup>()> make;
};

// The tree finds a hit exactly when testing every triangle does, at the same t,
// and the same triangle unless another one is hit at exactly that t; for the same
// triangle u and v are the scalar test's too, bit for bit (the tree tests four
// triangles at once).
void ExpectAgreement(const VectorSoup& soup, int perKind) {
  Tessivar::KdTree tree;
  tree.Build(soup, 24, 16);
  int hits = 0, mismatches = 0;
  for (const RaySegment& segment : Segments(soup, perKind, 23)) {
    const RayHit expected = BruteForce(soup, segment);
    RayHit hit;
    const bool found = tree.Intersect(segment, soup, hit);
    hits += found;
    const bool agrees = found == (expected.triangle >= 0) &&
                        (!found || (hit.t == expected.t && (hit.triangle == expected.triangle ||
                                                            HitDistance(soup, segment, hit.triangle) == hit.t)));
    if (found && hit.triangle == expected.triangle) {
      EXPECT_EQ(std::bit_cast<uint32_t>(hit.u), std::bit_cast<uint32_t>(expected.u));
      EXPECT_EQ(std::bit_cast<uint32_t>(hit.v), std::bit_cast<uint32_t>(expected.v));
    }
    if (agrees) continue;
    if (++mismatches <= 3) {
      ADD_FAILURE() << "segment (" << segment.from.x << ", " << segment.from.y << ", " << segment.from.z << ") -> ("
                    << segment.to.x << ", " << segment.to.y << ", " << segment.to.z << "): tree " << hit.triangle
                    << " at " << hit.t << ", all triangles " << expected.triangle << " at " << expected.t;
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(hits, perKind);  // the segments do reach the surface
}

TEST(KdTreeIntersect, AgreesWithTestingEveryTriangle) {
  const std::vector<AgreementCase> cases = {
      {"sphere", [] { return sampler_test::MakeSphere({0.2f, -0.1f, 0.3f}, 1.5f, 24, 32); }},
      {"torus", [] { return sampler_test::MakeTorus({1, 2, 3}, 2.0f, 0.6f, 48, 20); }},
      {"tinyAndFlat", [] { return sampler_test::MakeTinyAndFlat(7); }},
      {"gridBox", [] { return sampler_test::MakeBox({-1, -1, -1}, {1, 1, 1}, 12); }},
      {"randomSoup", [] { return sampler_test::MakeRandomTriangles(2000, {-2, -2, -2}, {2, 2, 2}, 0.4f, 11); }},
      {"elephant", [] { return sampler_test::LoadSharedMesh("cgal_elephant.off"); }},
      {"hinge", [] { return sampler_test::LoadSharedMesh("netgen_hinge.stl"); }},
  };
  for (const AgreementCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<VectorSoup> soup = c.make();
    if (!soup) continue;  // a shared mesh that is not there
    ExpectAgreement(*soup, 500);
  }
}

// Faults of a plain front-to-back walk, each kept as a row: the walk reported a
// farther triangle or nothing where testing every triangle finds a nearer hit.
TEST(KdTreeIntersect, FoundWhereAPlainWalkLosesTheHit) {
  struct Case {
    const char* name;
    std::function<VectorSoup()> make;
    RaySegment segment;
  };
  const std::vector<Case> cases = {
      // Through a vertex on a split plane: the triangle listed only beyond the
      // plane reports t 1 ulp before it.
      {"hit rounded back across a split plane",
       [] { return sampler_test::MakeSphere({0.2f, -0.1f, 0.3f}, 1.5f, 24, 32); },
       {{-2.2999999523162842f, 0.96066009998321533f, -0.76066011190414429f},
        {999996.6875f, 0.96066009998321533f, -0.76066011190414429f}}},
      // The nearest triangle is listed only in the next cell and reports a t before
      // that cell's entry, while a farther hit was already found.
      {"hit rounded back before the next cell",
       [] { return sampler_test::MakeTorus({1, 2, 3}, 2.0f, 0.6f, 48, 20); },
       {{-2.5999999046325684f, -0.57063388824462891f, 3.1854102611541748f},
        {999996.375f, -0.57063388824462891f, 3.1854102611541748f}}},
      // Starting exactly on a split plane and heading below it: the walk must stay
      // in the lower child (tSplit is -0 there).
      {"segment starting on a split plane",
       [] { return sampler_test::MakeTinyAndFlat(7); },
       {{0.40000000596046448f, 0.31999999284744263f, 0.47499999403953552f},
        {0.33526211977005005f, 0.19758599996566772f, 0.42126816511154175f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VectorSoup soup = c.make();
    Tessivar::KdTree tree;
    tree.Build(soup, 24, 16);
    const RayHit expected = BruteForce(soup, c.segment);
    ASSERT_GE(expected.triangle, 0);
    RayHit hit;
    ASSERT_TRUE(tree.Intersect(c.segment, soup, hit));
    EXPECT_EQ(hit.triangle, expected.triangle);
    EXPECT_EQ(hit.t, expected.t);
  }
}

// The same plane start on the smallest tree: two layers of triangles split at z =
// the root plane, a segment from that plane straight down.
TEST(KdTreeIntersect, SegmentFromASplitPlaneHeadingBelowIt) {
  VectorSoup soup;
  for (int i = 0; i < 20; ++i) {
    for (float base : {0.1f, 0.8f}) {
      const float z = base + 0.004f * static_cast<float>(i);
      soup.AddTriangle({0, 0, z}, {1, 0, z + 0.01f}, {0, 1, z});
    }
  }
  Tessivar::KdTree tree;
  tree.Build(soup, 24, 16);
  ASSERT_FALSE(tree.root->IsLeaf());
  ASSERT_EQ(tree.root->axis, 2);
  const float plane = tree.root->split;
  const RaySegment down{{0.2f, 0.2f, plane}, {0.2f, 0.2f, -5}};
  const RayHit expected = BruteForce(soup, down);
  ASSERT_GE(expected.triangle, 0);
  RayHit hit;
  ASSERT_TRUE(tree.Intersect(down, soup, hit));
  EXPECT_EQ(hit.triangle, expected.triangle);
  EXPECT_EQ(hit.t, expected.t);
}

TEST(KdTreeIntersect, MissingTheBoxLeavesTheHitAlone) {
  const VectorSoup soup = sampler_test::MakeBox({0, 0, 0}, {1, 1, 1});
  Tessivar::KdTree tree;
  tree.Build(soup, 24, 16);
  RayHit hit{5, 1.5f, 0.25f, 0.5f};
  EXPECT_FALSE(tree.Intersect({{2, 2, 2}, {3, 3, 3}}, soup, hit));
  EXPECT_EQ(hit.triangle, 5);
  EXPECT_EQ(hit.t, 1.5f);
  // Inside the box without a surface on the way: false, and the hit is reset.
  EXPECT_FALSE(tree.Intersect({{0.5f, 0.5f, 0.5f}, {0.6f, 0.5f, 0.5f}}, soup, hit));
  EXPECT_EQ(hit.triangle, -1);
  EXPECT_EQ(hit.t, FLT_MAX);
  // From inside, the first hit is the nearest crossing whichever way it faces.
  ASSERT_TRUE(tree.Intersect({{0.5f, 0.5f, 0.3f}, {0.5f, 0.5f, -5}}, soup, hit));
  EXPECT_FLOAT_EQ(hit.t, 0.3f);
  // A hit at distance 0 counts.
  ASSERT_TRUE(tree.Intersect({{0.5f, 0.5f, 0}, {0.5f, 0.5f, 5}}, soup, hit));
  EXPECT_EQ(hit.t, 0.0f);
}

}  // namespace
