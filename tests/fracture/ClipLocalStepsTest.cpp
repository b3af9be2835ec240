// The clip's local steps against its whole-mesh steps, side by side: every clip
// of whole fractures (the recorded clips, the cells of random seeds in the test
// meshes and in the shared meshes, cut one plane after the other as the driver
// does) gives the very same points, triangles and markers both ways, and the
// weld pairs carried from clip to clip are those of a search of every point; and the
// indexed chain resolution gives the very list of the literal passes, on weld
// pairs of crowded points and on random records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "TestMeshes.h"
#include "core/ScratchArena.h"
#include "delaunay/Delaunay.h"
#include "fracture/ClipSteps.h"
#include "fracture/Fracture.h"
#include "fracture/MergePairs.h"
#include "fracture/Weld.h"
#include "fracture/WeldCarry.h"

namespace {

using fracture_test::StartClipping;
using fracture_test::TriMesh;
using fracture_test::WorkingMesh;

class ClipLocalSteps : public ::testing::Test {
 protected:
  // Both working meshes of a seed share one arena between resets.
  void SetUp() override { ASSERT_TRUE(ScratchArena::Open(16 * ScratchArena::kDefaultCapacity)); }
  void TearDown() override { ScratchArena::Close(); }
};

// Bit for bit: every coordinate, corner and marker.
void ExpectSame(const WorkingMesh& local, const WorkingMesh& literal) {
  ASSERT_EQ(local.points.length(), literal.points.length());
  for (unsigned i = 0; i < local.points.length(); ++i) {
    const MPoint& a = local.points[i];
    const MPoint& b = literal.points[i];
    ASSERT_TRUE(std::memcmp(&a.x, &b.x, sizeof(double)) == 0 && std::memcmp(&a.y, &b.y, sizeof(double)) == 0 &&
                std::memcmp(&a.z, &b.z, sizeof(double)) == 0)
        << "point " << i;
  }
  ASSERT_EQ(local.triangles.length(), literal.triangles.length());
  for (unsigned i = 0; i < local.triangles.length(); ++i) ASSERT_EQ(local.triangles[i], literal.triangles[i]) << i;
  ASSERT_EQ(local.flags.num, literal.flags.num);
  for (int32_t i = 0; i < local.flags.num; ++i) ASSERT_EQ(local.flags[i], literal.flags[i]) << "marker " << i;
}

// Clips both working meshes by the plane and compares; the result of the clip.
// The local mesh carries its weld pairs from clip to clip (carry starts fresh
// with the mesh); after every clip they must be the full search's pairs of its
// points, which the weld, the sealing and the unpinching leave in place.
bool ClipBoth(WorkingMesh& local, WorkingMesh& literal, const MPlane& plane, WeldCarry& carry) {
  MBoundingBox box;
  for (unsigned i = 0; i < local.points.length(); ++i) box.expand(local.points[i]);
  const bool welds = BoxStraddlesPlane(box, plane);  // else the clip leaves the mesh as it is
  const bool keptLocal = ClipMeshByPlane(local.points, local.triangles, local.flags, plane, nullptr, &carry);
  const bool keptLiteral = ClipMeshByPlaneLiteral(literal.points, literal.triangles, literal.flags, plane);
  if (ScratchArena::Exhausted()) {
    // A mesh to be discarded; only the outcome can be compared.
    EXPECT_FALSE(keptLocal || keptLiteral);
    return false;
  }
  EXPECT_EQ(keptLocal, keptLiteral);
  ExpectSame(local, literal);
  // A clip that leaves nothing may stop before the weld.
  if (keptLocal && welds) {
    EXPECT_EQ(carry.pointCount, static_cast<int32_t>(local.points.length()));
  }
  if (carry.pointCount < 0) return keptLocal && keptLiteral;
  ArenaList<IndexPair> searched(kWeldPairGranularity);
  EXPECT_TRUE(FindWeldPairs(local.points, searched));
  EXPECT_TRUE(std::equal(carry.pairs.begin(), carry.pairs.end(), searched.begin(), searched.end()))
      << carry.pairs.size() << " pairs carried, " << searched.num << " searched";
  return keptLocal && keptLiteral;
}

// Every cell of `seedCount` random interior seeds (and of the super-tetrahedron
// corners), each cut from the whole mesh by its planes in order; returns the
// clips made.
int CutEveryCellBothWays(const TriMesh& mesh, int seedCount, double spacing, unsigned randomSeed, float shrinking) {
  const std::vector<Vec3d> interior = fracture_test::InteriorSeeds(mesh, seedCount, spacing, randomSeed);
  List<Vec3d> points;
  for (const Vec3d& s : interior) points.Append(s);
  List<Tetrahedron> tetrahedra;
  if (!Tetrahedralize(points, tetrahedra)) {
    ADD_FAILURE() << "tetrahedralization failed";
    return 0;
  }
  List<List<int32_t>> incidence;
  BuildIncidence(points.num, tetrahedra, incidence);
  List<int32_t> neighbours;
  int clips = 0;
  for (int32_t seed = 0; seed < points.num; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ScratchArena::Reset();
    WorkingMesh local = StartClipping(mesh), literal = StartClipping(mesh);
    WeldCarry carry;
    CollectNeighbours(seed, incidence, tetrahedra, neighbours);
    for (const int32_t neighbour : neighbours) {
      MPlane plane;
      if (!CellPlane(seed, neighbour, points, incidence, tetrahedra, shrinking, plane)) continue;
      ++clips;
      const bool left = ClipBoth(local, literal, plane, carry);
      if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure() || !left) break;
    }
    if (::testing::Test::HasFailure()) break;
  }
  return clips;
}

TEST_F(ClipLocalSteps, RecordedClipsComeOutTheSame) {
  const std::filesystem::path folder = std::filesystem::path(__FILE__).parent_path() / "clips";
  int clips = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().filename().string());
    TriMesh mesh;
    MPlane plane;
    ASSERT_TRUE(fracture_test::ReadClip(entry.path().string(), mesh, plane));
    ScratchArena::Reset();
    WorkingMesh local = StartClipping(mesh), literal = StartClipping(mesh);
    WeldCarry carry;
    ClipBoth(local, literal, plane, carry);
    ++clips;
  }
  EXPECT_GE(clips, 14);
}

TEST_F(ClipLocalSteps, EveryClipOfRandomFracturesOfTheTestMeshesComesOutTheSame) {
  struct Row {
    const char* name;
    TriMesh mesh;
    int seeds;
    double spacing;
    float shrinking;
  };
  const Row rows[] = {
      {"box", fracture_test::Box(MPoint(-5, -5, -5), MPoint(5, 5, 5)), 60, 0.8, 0.0f},
      {"icosphere", fracture_test::Icosphere(MPoint(0.2, -0.1, 0.3), 5, 4), 60, 0.8, 0.0f},
      {"icosphere with a gap", fracture_test::Icosphere(MPoint(0, 0, 0), 5, 3), 40, 1.0, 0.05f},
      {"torus", fracture_test::Torus(4, 1.5, 120, 48), 60, 0.6, 0.0f},
      {"L prism", fracture_test::LPrism(4), 60, 0.7, 0.0f},
      // Cells small against the weld distance: points crowd within it.
      {"small cells", fracture_test::Icosphere(MPoint(0, 0, 0), 0.5, 3), 40, 0.05, 0.0f},
      // Edges of about half the weld distance: the input itself has thousands of
      // pairs, which every clip carries.
      {"finer than the weld distance", fracture_test::Icosphere(MPoint(0, 0, 0), 0.16, 4), 20, 0.04, 0.0f},
  };
  unsigned randomSeed = 11;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int clips = CutEveryCellBothWays(row.mesh, row.seeds, row.spacing, randomSeed++, row.shrinking);
    if (HasFailure()) return;
    EXPECT_GT(clips, 5 * row.seeds) << "the fracture made too few clips to prove much";
  }
}

// Meshes far enough from the origin that split points land outside the band
// around the plane: the local clip then takes the whole-mesh table (the first
// two cuts at 5e11 do), and the literal clip goes on splitting the edges of
// such points until the arena runs out (the third cut there).
TEST_F(ClipLocalSteps, ClipsFarFromTheOriginComeOutTheSame) {
  for (const double offset : {1e6, 2e11, 5e11}) {
    SCOPED_TRACE(offset);
    const TriMesh mesh = fracture_test::Icosphere(MPoint(offset, -offset, offset), 5, 3);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    ScratchArena::Reset();
    WorkingMesh local = StartClipping(mesh), literal = StartClipping(mesh);
    WeldCarry carry;
    for (int cut = 0; cut < 12; ++cut) {
      MVector normal(unit(random), unit(random), unit(random));
      normal.normalize();
      const MVector through = MVector(offset, -offset, offset) + MVector(unit(random), unit(random), unit(random)) * 3;
      MPlane plane;
      plane.setPlane(normal.x, normal.y, normal.z, -(normal * through));
      if (!ClipBoth(local, literal, plane, carry) || HasFailure()) break;
    }
  }
}

// Planes that meet the points' box but no point on one side of them: the box
// corner towards the plane lies beyond it while every point stays on the near
// side. The local clip, which skips the box when points lie on both sides, must
// then still go on as the box decides: every point beyond the plane leaves
// nothing, every point before it leaves a mesh the weld has run over (points
// finer than the weld distance are merged).
TEST_F(ClipLocalSteps, PlanesThroughTheBoxCornerButMissingThePointsComeOutTheSame) {
  struct Row {
    const char* name;
    double radius;
    int subdivisions;
    double side;  // +1: every point beyond the plane, -1: every point before it
    bool kept;
  };
  const Row rows[] = {
      {"every point beyond", 5, 3, +1, false},
      {"every point before", 5, 3, -1, true},
      {"every point beyond, finer than the weld distance", 0.16, 4, +1, false},
      {"every point before, finer than the weld distance", 0.16, 4, -1, true},
  };
  const MPoint centre(0.3, -0.2, 0.1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const TriMesh mesh = fracture_test::Icosphere(centre, row.radius, row.subdivisions);
    // A corner of the box lies radius * sqrt(3) from the centre along (1, 1, 1),
    // every point within radius of it; the plane crosses that diagonal between.
    MVector normal(1, 1, 1);
    normal.normalize();
    normal = normal * -row.side;
    const double offset = 1.3 * row.radius;
    MPlane plane;
    plane.setPlane(normal.x, normal.y, normal.z, -(normal * MVector(centre)) + row.side * offset);
    MBoundingBox box;
    for (unsigned i = 0; i < mesh.points.length(); ++i) {
      const double delta = plane.directedDistance(mesh.points[i]);
      ASSERT_TRUE(row.side > 0 ? delta > 0.1 * row.radius : delta < -0.1 * row.radius) << "point " << i;
      box.expand(mesh.points[i]);
    }
    ASSERT_TRUE(BoxStraddlesPlane(box, plane));
    ScratchArena::Reset();
    WorkingMesh local = StartClipping(mesh), literal = StartClipping(mesh);
    WeldCarry carry;
    EXPECT_EQ(ClipBoth(local, literal, plane, carry), row.kept);
    if (row.kept && row.radius < 1) {
      EXPECT_LT(local.triangles.length(), mesh.triangles.length()) << "the weld merged nothing";
    }
  }
}

// Points at infinity on both sides along an axis the plane's normal has no
// share in: every box corner is then without a distance (0 * inf) and the box
// says the plane misses the mesh, though the finite points lie on both sides.
// The local clip must not take those points' word for it.
TEST_F(ClipLocalSteps, PointsAtInfinityAlongThePlaneLeaveTheBoxToDecide) {
  TriMesh mesh = fracture_test::Icosphere(MPoint(0, 0, 0), 1, 1);
  const double infinity = std::numeric_limits<double>::infinity();
  mesh.points.append(infinity, 0, 0);  // used by no triangle, still in the box
  mesh.points.append(-infinity, 0, 0);
  MPlane plane;
  plane.setPlane(0, 1, 0, -0.2);
  ScratchArena::Reset();
  WorkingMesh local = StartClipping(mesh), literal = StartClipping(mesh);
  WeldCarry carry;
  EXPECT_FALSE(ClipBoth(local, literal, plane, carry));
  EXPECT_EQ(local.triangles.length(), mesh.triangles.length()) << "the clip went past the box test";
}

// The shared meshes: OFF and STL (binary or ASCII), corners joined by position,
// scaled to about 10 units across about the origin.
bool ReadSharedMesh(const std::filesystem::path& path, TriMesh& mesh) {
  std::vector<Vec3d> corners;  // three per triangle
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::stringstream bytes;
  bytes << file.rdbuf();
  const std::string text = bytes.str();
  if (path.extension() == ".off") {
    std::istringstream in(text);
    std::string tag;
    int vertices = 0, faces = 0, edges = 0;
    in >> tag >> vertices >> faces >> edges;
    std::vector<Vec3d> v(static_cast<size_t>(vertices));
    for (Vec3d& p : v) in >> p.x >> p.y >> p.z;
    for (int f = 0; f < faces; ++f) {
      int n = 0;
      in >> n;
      std::vector<int> face(static_cast<size_t>(n));
      for (int& i : face) in >> i;
      for (int k = 2; k < n; ++k) {
        for (const int i : {face[0], face[static_cast<size_t>(k - 1)], face[static_cast<size_t>(k)]}) {
          corners.push_back(v[static_cast<size_t>(i)]);
        }
      }
    }
  } else if (text.rfind("solid", 0) == 0 && text.find("facet") != std::string::npos) {
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
      if (word != "vertex") continue;
      Vec3d p;
      in >> p.x >> p.y >> p.z;
      corners.push_back(p);
    }
  } else if (text.size() >= 84) {
    uint32_t count = 0;
    std::memcpy(&count, text.data() + 80, 4);
    if (text.size() < 84 + 50 * static_cast<size_t>(count)) return false;
    for (uint32_t t = 0; t < count; ++t) {
      float f[9];
      std::memcpy(f, text.data() + 84 + 50 * static_cast<size_t>(t) + 12, sizeof f);
      for (int k = 0; k < 3; ++k) corners.push_back(Vec3d(f[3 * k], f[3 * k + 1], f[3 * k + 2]));
    }
  }
  if (corners.empty()) return false;
  Vec3d lo = corners[0], hi = corners[0];
  for (const Vec3d& p : corners) {
    lo = Vec3d(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = Vec3d(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  }
  const double scale = 10.0 / std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
  std::map<std::tuple<double, double, double>, int> index;
  for (const Vec3d& p : corners) {
    const auto key = std::make_tuple(p.x, p.y, p.z);
    auto found = index.find(key);
    if (found == index.end()) {
      found = index.emplace(key, static_cast<int>(mesh.points.length())).first;
      mesh.points.append((p.x - 0.5 * (lo.x + hi.x)) * scale, (p.y - 0.5 * (lo.y + hi.y)) * scale,
                         (p.z - 0.5 * (lo.z + hi.z)) * scale);
    }
    mesh.triangles.append(found->second);
  }
  return true;
}

TEST_F(ClipLocalSteps, EveryClipOfRandomFracturesOfTheSharedMeshesComesOutTheSame) {
  const std::filesystem::path folder = KLASTOR_SHARED_MESHES;
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << "the shared meshes are not at hand";
  int meshes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".off" && extension != ".stl") continue;
    SCOPED_TRACE(entry.path().filename().string());
    TriMesh mesh;
    ASSERT_TRUE(ReadSharedMesh(entry.path(), mesh));
    CutEveryCellBothWays(mesh, 25, 0.8, 21, 0.0f);
    if (HasFailure()) return;
    ++meshes;
  }
  if (meshes == 0) GTEST_SKIP() << "no OFF or STL mesh among the shared meshes";
}

std::vector<IndexPair> Records(const ArenaList<IndexPair>& pairs) { return {pairs.begin(), pairs.end()}; }

// Weld pairs of clusters of points within the weld distance, from a few points
// to crowds of hundreds: the lists the weld resolves, of every size.
TEST_F(ClipLocalSteps, IndexedChainResolutionGivesTheListOfThePassesOnWeldPairs) {
  std::mt19937 random(3);
  for (const int clusterSize : {2, 5, 20, 80, 300}) {
    for (const double clusterRadius : {0.005, 0.015, 0.04}) {
      SCOPED_TRACE("clusters of " + std::to_string(clusterSize) + " within " + std::to_string(clusterRadius));
      ScratchArena::Reset();
      std::uniform_real_distribution<double> centre(-1.0, 1.0), offset(-clusterRadius, clusterRadius);
      MPointArray points;
      std::vector<MPoint> centres;
      for (int c = 0; c < 6; ++c) centres.emplace_back(centre(random), centre(random), centre(random));
      // Points of all clusters interleaved, so that chains run across indices.
      for (int i = 0; i < 6 * clusterSize; ++i) {
        const MPoint& at = centres[static_cast<size_t>(random() % centres.size())];
        points.append(at.x + offset(random), at.y + offset(random), at.z + offset(random));
      }
      ArenaList<IndexPair> indexed(kWeldPairGranularity);
      ASSERT_TRUE(FindWeldPairs(points, indexed));
      ArenaList<IndexPair> passes = indexed;
      ResolveMergeChains(indexed);
      ResolveMergeChainsByPasses(passes);
      ASSERT_EQ(Records(indexed), Records(passes));
    }
  }
}

// Random records (higher index to lower, in the order the weld and the cap make
// them), sparse and dense, so that chains, copies and the removals' moves meet.
TEST_F(ClipLocalSteps, IndexedChainResolutionGivesTheListOfThePassesOnRandomRecords) {
  std::mt19937 random(17);
  for (int round = 0; round < 200; ++round) {
    ScratchArena::Reset();
    const int32_t values = 4 + static_cast<int32_t>(random() % 120);
    const double density = (round % 4 + 1) * 0.08;
    std::bernoulli_distribution take(density);
    std::vector<std::pair<int32_t, int32_t>> toFrom;
    for (int32_t to = 0; to < values; ++to) {
      for (int32_t from = to + 1; from < values; ++from) {
        if (take(random)) toFrom.emplace_back(to, from);
      }
    }
    ArenaList<IndexPair> indexed(kWeldPairGranularity);
    for (const auto& [to, from] : toFrom) indexed.Append({from, to});
    ArenaList<IndexPair> passes = indexed;
    ResolveMergeChains(indexed);
    ResolveMergeChainsByPasses(passes);
    ASSERT_EQ(Records(indexed), Records(passes)) << "round " << round;
  }
}

// Long lists of records that mostly stand alone (a point merged away paired
// with the one it went to), with nothing else, with one chain, with one copy.
TEST_F(ClipLocalSteps, IndexedChainResolutionGivesTheListOfThePassesOnRecordsThatStandAlone) {
  for (const char* extra : {"nothing", "a chain", "a copy"}) {
    SCOPED_TRACE(extra);
    ScratchArena::Reset();
    ArenaList<IndexPair> indexed(kWeldPairGranularity);
    for (int32_t k = 0; k < 200; ++k) indexed.Append({2 * k + 1, 2 * k});
    if (std::string(extra) == "a chain") indexed.Append({1000, 399});  // 399 is a source
    if (std::string(extra) == "a copy") indexed.Append({201, 200});
    ArenaList<IndexPair> passes = indexed;
    ResolveMergeChains(indexed);
    ResolveMergeChainsByPasses(passes);
    ASSERT_EQ(Records(indexed), Records(passes));
    EXPECT_EQ(indexed.num, std::string(extra) == "a chain" ? 201 : 200);
  }
}

}  // namespace
