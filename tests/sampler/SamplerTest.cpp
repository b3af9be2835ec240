#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "SoupFixtures.h"
#include "headless/Messages.h"
#include "headless/Scene.h"
#include "sampler/InteriorSampler.h"

namespace {

using sampler_test::VectorSoup;

struct Line {
  Vec3f origin, direction;
  int appended;
};

class Sampler : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Scene::Instance().Clear();
    headless::ClearMessages();
    headless::SetMessageEcho(false);
    sampler.SetLineListener([this](const Vec3f& o, const Vec3f& d, int n) { lines.push_back({o, d, n}); });
  }
  void TearDown() override {
    headless::Scene::Instance().Clear();
    headless::ClearMessages();
    headless::SetMessageEcho(true);
  }

  MFnMesh Mesh(const VectorSoup& soup, const MMatrix& transform = MMatrix()) {
    return MFnMesh(sampler_test::AddToScene(soup, "input", transform));
  }

  std::vector<std::string> Errors() const {
    std::vector<std::string> errors;
    for (const auto& m : headless::Messages()) {
      if (m.kind == headless::MessageKind::kError) errors.push_back(m.text);
    }
    return errors;
  }

  InteriorSampler sampler;
  std::vector<Line> lines;
  MPointArray points;
  MVectorArray normals;
};

bool StrictlyInside(const MPoint& p, const Vec3f& lo, const Vec3f& hi) {
  return p.x > lo.x && p.x < hi.x && p.y > lo.y && p.y < hi.y && p.z > lo.z && p.z < hi.z;
}

VectorSoup Quad(const Vec3f& a, const Vec3f& b, const Vec3f& c, const Vec3f& d) {
  VectorSoup soup;
  const int ia = soup.AddVertex(a), ib = soup.AddVertex(b), ic = soup.AddVertex(c), id = soup.AddVertex(d);
  soup.AddTriangle(ia, ib, ic);
  soup.AddTriangle(ia, ic, id);
  return soup;
}

// The plane z = x over the unit square: open, and no axis-parallel line crosses
// it twice.
VectorSoup TiltedSheet() { return Quad({0, 0, 0}, {1, 0, 1}, {1, 1, 1}, {0, 1, 0}); }

TEST_F(Sampler, CubeOfSideTwo) {
  MFnMesh cube = Mesh(sampler_test::MakeBox({-1, -1, -1}, {1, 1, 1}));
  points.append(7, 7, 7);  // emptied first
  sampler.ComputeSamples(cube, 1000, points, normals);

  const Bounds3f box = sampler.Tree()->bounds;
  EXPECT_FLOAT_EQ(box.min.x, -1.00002f);
  EXPECT_FLOAT_EQ(box.max.y, 1.00002f);
  const SamplingPlan plan = PlanSampling(box, 1000);
  EXPECT_EQ(plan.raysPerFace, 166);
  EXPECT_FLOAT_EQ(plan.step, 2.00004f / std::sqrt(166.0f));
  EXPECT_NEAR(plan.step, 0.1552f, 1e-4f);

  // Faces 1, 2, 3, 4, 5, 0 in turn, 166 lines each; the first from table pair
  // (0, 0), one unit outside the top face, going -y.
  ASSERT_GE(lines.size(), 1u);
  EXPECT_FLOAT_EQ(lines[0].origin.x, -1.00002f);
  EXPECT_FLOAT_EQ(lines[0].origin.y, 2.00002f);
  EXPECT_FLOAT_EQ(lines[0].origin.z, -1.00002f);
  EXPECT_EQ(lines[0].direction, Vec3f(0, -1, 0));
  const Vec3f faceDirections[6] = {{0, -1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}};
  for (size_t k = 0; k < lines.size(); ++k) {
    ASSERT_EQ(lines[k].direction, faceDirections[(k / 166) % 6]) << "line " << k;
  }
  // Pair 1 is (0.5, 1/7): across the face by half of x and a seventh of z.
  EXPECT_NEAR(lines[1].origin.x, 0.0f, 1e-6f);
  EXPECT_NEAR(lines[1].origin.z, -1.00002f + 2.00004f / 7.0f, 1e-6f);

  int appended = 0;
  for (const Line& line : lines) appended += line.appended;
  EXPECT_EQ(appended, static_cast<int>(points.length()));
  EXPECT_GE(points.length(), 1000u);
  EXPECT_LT(points.length() - 1000u, 14u) << "at most one line's samples beyond the count";
  ASSERT_EQ(normals.length(), points.length());
  for (unsigned i = 0; i < points.length(); ++i) {
    ASSERT_TRUE(StrictlyInside(points[i], {-1, -1, -1}, {1, 1, 1})) << i;
    ASSERT_EQ(points[i].w, 1.0);
    ASSERT_EQ(normals[i], MVector(0, 0, 0));
  }
  EXPECT_TRUE(Errors().empty());
  EXPECT_FALSE(sampler.LastRunHitPassBound());
}

TEST_F(Sampler, RaysPerFaceFollowTheCount) {
  const Bounds3f box{{0, 0, 0}, {1, 1, 1}};
  struct Case {
    int count, raysPerFace;
  };
  for (Case c : {Case{5, 5}, Case{9, 9}, Case{30, 10}, Case{61, 10}, Case{66, 11}, Case{1000, 166}}) {
    EXPECT_EQ(PlanSampling(box, c.count).raysPerFace, c.raysPerFace) << c.count;
  }
  // And a run does use that many lines per face (on a mesh that never yields a
  // sample, so that the run goes on).
  sampler.ComputeSamples(Mesh(TiltedSheet()), 5, points, normals);
  ASSERT_GE(lines.size(), 6u);
  for (size_t k = 0; k < 5; ++k) EXPECT_EQ(lines[k].direction, Vec3f(0, -1, 0));
  EXPECT_EQ(lines[5].direction, Vec3f(1, 0, 0));
}

TEST_F(Sampler, SmallestExtentAxisTiesGoHigher) {
  struct Case {
    Vec3f size;
    int axis;
  };
  for (Case c : {Case{{1, 2, 3}, 0}, Case{{2, 1, 3}, 1}, Case{{3, 2, 1}, 2}, Case{{1, 1, 2}, 1}, Case{{1, 2, 1}, 2},
                 Case{{1, 1, 1}, 2}}) {
    EXPECT_EQ(SmallestExtentAxis(Bounds3f{{0, 0, 0}, c.size}), c.axis);
  }
}

TEST_F(Sampler, FlatMeshesAreDegenerate) {
  VectorSoup quad;
  quad.AddTriangle({0, 0, 0}, {1, 0, 0}, {1, 1, 0});
  quad.AddTriangle({0, 0, 0}, {1, 1, 0}, {0, 1, 0});
  struct Case {
    const char* name;
    VectorSoup soup;
  };
  // 0.0005 thick: step 0.0005 / sqrt(166) is below 0.0001.
  const std::vector<Case> cases = {{"single quad", quad},
                                   {"thin sheet", sampler_test::MakeBox({0, 0, 0}, {1, 1, 0.0005f})},
                                   {"no triangles", VectorSoup()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InteriorSampler fresh;
    headless::ClearMessages();
    points.clear();
    fresh.ComputeSamples(Mesh(c.soup), 1000, points, normals);
    EXPECT_EQ(points.length(), 0u);
    EXPECT_EQ(normals.length(), 0u);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Sampler:: input mesh is degenerate"});
  }
}

TEST_F(Sampler, RepeatedRunsShareLinesButNotJitter) {
  MFnMesh cube = Mesh(sampler_test::MakeBox({-1, -1, -1}, {1, 1, 1}));
  sampler.ComputeSamples(cube, 200, points, normals);
  const std::vector<Line> firstLines = lines;
  const MPointArray firstPoints = points;
  lines.clear();
  sampler.ComputeSamples(cube, 200, points, normals);
  ASSERT_EQ(lines.size(), firstLines.size());
  for (size_t k = 0; k < lines.size(); ++k) {
    EXPECT_EQ(lines[k].origin, firstLines[k].origin);
    EXPECT_EQ(lines[k].appended, firstLines[k].appended);
  }
  ASSERT_EQ(points.length(), firstPoints.length());
  int same = 0;
  for (unsigned i = 0; i < points.length(); ++i) same += points[i] == firstPoints[i];
  EXPECT_EQ(same, 0);
}

// Without a bound on the passes this run would never return.
TEST_F(Sampler, OpenSheetStopsAtThePassBound) {
  MFnMesh sheet = Mesh(TiltedSheet());
  sampler.ComputeSamples(sheet, 20, points, normals);
  EXPECT_TRUE(sampler.LastRunHitPassBound());
  EXPECT_EQ(points.length(), 0u);
  EXPECT_EQ(lines.size(), 100u * 6u * 10u);
  for (const Line& line : lines) EXPECT_EQ(line.appended, 0);
  const std::vector<std::string> errors = Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("probably not closed"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("0 of 20"), std::string::npos) << errors[0];

  // A closed mesh afterwards clears the flag.
  InteriorSampler closed;
  closed.ComputeSamples(Mesh(sampler_test::MakeBox({0, 0, 0}, {1, 1, 1})), 20, points, normals);
  EXPECT_FALSE(closed.LastRunHitPassBound());
  EXPECT_GE(points.length(), 20u);
}

// With count 1 the table holds 100 pairs; from line 100 on the positions come from
// the generator, b drawn before a.
TEST_F(Sampler, PositionsComeFromTheGeneratorOnceTheTableIsUsed) {
  MFnMesh sheet = Mesh(TiltedSheet());
  sampler.RebuildAccelerator(sheet, MSpace::kWorld);
  std::mt19937 copy = SamplerRandomGenerator();
  sampler.ComputeSamples(sheet, 1, points, normals);
  ASSERT_GT(lines.size(), 101u);
  const Bounds3f box = sampler.Tree()->bounds;
  const Vec3f size = box.max - box.min;
  float pair[2];
  FillHaltonTable(pair, 1, 7, 99);
  // Line 99 (face 4, +z): the last table pair.
  EXPECT_EQ(lines[99].direction, Vec3f(0, 0, 1));
  EXPECT_EQ(lines[99].origin.x, (box.min.x + size.x * pair[0]));
  // Line 100 (face 5, -z, starting above the box).
  const float b = UnitFloatFromBits(static_cast<uint32_t>(copy()));
  const float a = UnitFloatFromBits(static_cast<uint32_t>(copy()));
  EXPECT_EQ(lines[100].direction, Vec3f(0, 0, -1));
  EXPECT_EQ(lines[100].origin, Vec3f(box.min.x + size.x * a, box.min.y + size.y * b, box.max.z + 1));
}

TEST_F(Sampler, AlongALine) {
  // Line along +y through three unit cubes: A at y in [0, 1], B 0.05 above it at
  // [1.05, 2], C at [3, 4]. B's entry lies within 0.1 of A's exit and is stepped
  // over, so B's exit counts as an entry and C's entry as an exit: the stretches
  // sampled are A and the gap between B and C.
  VectorSoup soup = sampler_test::MakeBox({0, 0, 0}, {1, 1, 1});
  soup.Append(sampler_test::MakeBox({0, 1.05f, 0}, {1, 2, 1}));
  soup.Append(sampler_test::MakeBox({0, 3, 0}, {1, 4, 1}));
  sampler.RebuildAccelerator(Mesh(soup), MSpace::kWorld);
  const Vec3f origin(0.3f, -1, 0.6f), up(0, 1, 0);
  const float step = 0.25f;
  EXPECT_EQ(sampler.CountCrossings(origin, up), 5);
  const int appended = sampler.SampleAlongLine(origin, up, step, points, normals);
  ASSERT_EQ(appended, 8);
  ASSERT_EQ(points.length(), 8u);
  ASSERT_EQ(normals.length(), 8u);
  for (unsigned i = 0; i < 8; ++i) {
    // One sample per step, each in its own sub-interval of the stretch.
    const double lo = i < 4 ? 0.0 + 0.25 * i : 2.0 + 0.25 * (i - 4);
    EXPECT_GE(points[i].y, lo - 1e-6) << i;
    EXPECT_LE(points[i].y, lo + 0.25 + 1e-6) << i;
    EXPECT_EQ(points[i].x, 0.3f);
    EXPECT_EQ(points[i].z, 0.6f);
  }

  // A cube and an open sheet beyond it: three crossings, samples only between the
  // first two.
  VectorSoup withSheet = sampler_test::MakeBox({0, 0, 0}, {1, 1, 1});
  withSheet.Append(Quad({0, 2, 0}, {1, 3, 0}, {1, 3, 1}, {0, 2, 1}));  // y = 2 + x
  InteriorSampler second;
  second.RebuildAccelerator(Mesh(withSheet), MSpace::kWorld);
  points.clear();
  EXPECT_EQ(second.CountCrossings(origin, up), 3);
  EXPECT_EQ(second.SampleAlongLine(origin, up, step, points, normals), 4);
  for (unsigned i = 0; i < points.length(); ++i) EXPECT_LT(points[i].y, 1.0);

  // Without an accelerator nothing is sampled.
  InteriorSampler none;
  EXPECT_EQ(none.SampleAlongLine(origin, up, step, points, normals), 0);
}

TEST_F(Sampler, AcceleratorIsBuiltOnceAndRebuiltOnRequest) {
  InteriorSampler fresh;
  EXPECT_FALSE(fresh.HasAccelerator());
  EXPECT_EQ(fresh.Space(), MSpace::kWorld);
  // Points are in world space: the mesh's transform is applied.
  MFnMesh moved = Mesh(sampler_test::MakeBox({-1, -1, -1}, {1, 1, 1}), MMatrix::translation(5, 0, 0));
  fresh.ComputeSamples(moved, 100, points, normals);
  EXPECT_TRUE(fresh.HasAccelerator());
  for (unsigned i = 0; i < points.length(); ++i) ASSERT_TRUE(StrictlyInside(points[i], {4, -1, -1}, {6, 1, 1}));

  // Another mesh reuses the first one's accelerator ...
  MFnMesh other = Mesh(sampler_test::MakeBox({20, 20, 20}, {21, 21, 21}));
  const Tessivar::KdTree* tree = fresh.Tree();
  fresh.ComputeSamples(other, 100, points, normals);
  EXPECT_EQ(fresh.Tree(), tree);
  for (unsigned i = 0; i < points.length(); ++i) ASSERT_TRUE(StrictlyInside(points[i], {4, -1, -1}, {6, 1, 1}));
  // ... until it is rebuilt.
  fresh.RebuildAccelerator(other, MSpace::kWorld);
  fresh.ComputeSamples(other, 100, points, normals);
  ASSERT_GE(points.length(), 100u);
  for (unsigned i = 0; i < points.length(); ++i) ASSERT_TRUE(StrictlyInside(points[i], {20, 20, 20}, {21, 21, 21}));
}

TEST(Halton, PairsInBasesTwoAndSeven) {
  float values[6];
  FillHaltonTable(values, 3, 7);
  EXPECT_EQ(values[0], 0.0f);
  EXPECT_EQ(values[1], 0.0f);
  EXPECT_EQ(values[2], 0.5f);
  EXPECT_EQ(values[3], 1.0f / 7.0f);
  EXPECT_EQ(values[4], 0.25f);
  EXPECT_EQ(values[5], 2.0f * (1.0f / 7.0f));
  // Pair 50 = 0b110010 in base 2, 101 in base 7.
  float pair[2];
  FillHaltonTable(pair, 1, 7, 50);
  EXPECT_FLOAT_EQ(pair[0], 0.25f + 0.03125f + 0.015625f);
  EXPECT_FLOAT_EQ(pair[1], 1.0f / 7 + 1.0f / 343);
  // Filling from an offset gives what one fill from 0 gives.
  std::vector<float> whole(2 * 5000), parts(2 * 5000);
  FillHaltonTable(whole.data(), 5000, 7);
  FillHaltonTable(parts.data(), 1234, 7);
  FillHaltonTable(parts.data() + 2 * 1234, 5000 - 1234, 7, 1234);
  EXPECT_EQ(whole, parts);
}

TEST(RandomUnit, NextOutputTimesTwoToTheMinus32) {
  EXPECT_EQ(UnitFloatFromBits(0), 0.0f);
  EXPECT_EQ(UnitFloatFromBits(0x80000000u), 0.5f);
  EXPECT_EQ(UnitFloatFromBits(0xFFFFFFFFu), 1.0f);  // rounds up to 1
  EXPECT_LT(UnitFloatFromBits(0xFFFFFF7Fu), 1.0f);
  std::mt19937 copy = SamplerRandomGenerator();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(RandomUnit(), UnitFloatFromBits(static_cast<uint32_t>(copy())));
}

// The shared generator is the default-seeded stream, only ever advanced: its next
// outputs appear in a fresh default-seeded stream after as many outputs as this
// process has drawn so far.
TEST(RandomUnit, GeneratorContinuesTheDefaultStream) {
  std::mt19937 copy = SamplerRandomGenerator();
  const uint32_t next[3] = {static_cast<uint32_t>(copy()), static_cast<uint32_t>(copy()),
                            static_cast<uint32_t>(copy())};
  std::mt19937 reference(5489u);
  uint32_t window[3] = {static_cast<uint32_t>(reference()), static_cast<uint32_t>(reference()),
                        static_cast<uint32_t>(reference())};
  bool found = false;
  for (int drawn = 0; drawn < 20000000 && !found; ++drawn) {
    found = window[0] == next[0] && window[1] == next[1] && window[2] == next[2];
    window[0] = window[1];
    window[1] = window[2];
    window[2] = static_cast<uint32_t>(reference());
  }
  EXPECT_TRUE(found);
}

}  // namespace
