// Cells the input surface cannot reach are cut from their box instead of the
// whole input. Side by side with the literal driver, every fragment must be the
// same solid: the same seeds give fragments, closed wherever the literal ones
// are; a cell cut from the whole input is unchanged, and a cell from its box has
// every corner on one of its own planes and a volume as near the exact cell's as
// the literal fragment's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "TestMeshes.h"
#include "core/ScratchArena.h"
#include "delaunay/Delaunay.h"
#include "fracture/Fracture.h"
#include "fracture/SurfaceIndex.h"
#include "headless/Scene.h"

namespace {

using fracture_test::TriMesh;

struct Piece {
  MPointArray points;
  MIntArray triangles;
  int capFaces = 0;
};

struct Outcome {
  FractureReport report;
  std::map<int, Piece> pieces;  // by seed
};

// The seed of a fragment's transform "seed<index>Fragment"; -1 for any other name.
int SeedOfName(const std::string& name) {
  const size_t end = name.size() - 8;
  if (name.rfind("seed", 0) != 0 || name.size() < 13 || name.compare(end, 8, "Fragment") != 0) return -1;
  return std::stoi(name.substr(4, end - 4));
}

Outcome Fracture(const TriMesh& mesh, const List<Vec3d>& points, const List<Tetrahedron>& tetrahedra, float shrinking,
                 bool literal) {
  headless::Scene::Instance().Clear();
  MFnMesh input(fracture_test::AddToScene("input", mesh));
  FractureSettings settings;
  settings.threads = 4;
  settings.wholeInputForEveryCell = literal;
  Outcome outcome;
  outcome.report = FractureMesh(points, tetrahedra, shrinking, input, settings);
  for (const auto& shape : headless::Scene::Instance().MeshShapes()) {
    if (!shape->parent || SeedOfName(shape->parent->name) < 0) continue;
    Piece piece;
    piece.points = fracture_test::ToPointArray(shape->geometry->points);
    piece.triangles = fracture_test::ToIntArray(shape->geometry->polygonConnects);
    piece.capFaces = static_cast<int>(shape->geometry->ExtractedFaces().size());
    outcome.pieces[SeedOfName(shape->parent->name)] = piece;
  }
  return outcome;
}

// The cell planes of seed s.
std::vector<MPlane> CellPlanes(int32_t s, const List<Vec3d>& points, const List<Tetrahedron>& tetrahedra,
                               const List<List<int32_t>>& incidence, float shrinking) {
  List<int32_t> neighbours;
  CollectNeighbours(s, incidence, tetrahedra, neighbours);
  std::vector<MPlane> planes;
  for (const int32_t k : neighbours) {
    MPlane plane;
    if (CellPlane(s, k, points, incidence, tetrahedra, shrinking, plane)) planes.push_back(plane);
  }
  return planes;
}

double DistanceToNearest(const std::vector<MPlane>& planes, const MPoint& p) {
  double nearest = 1e300;
  for (const MPlane& plane : planes) nearest = std::min(nearest, std::fabs(plane.directedDistance(MVector(p.x, p.y, p.z))));
  return nearest;
}

// The exact volume of seed s's cell (the intersection of its planes' kept sides)
// within a box, by clipping the box's faces as polygons in double precision.
double ExactCellVolume(const std::vector<MPlane>& planes, const Vec3d& lo, const Vec3d& hi) {
  using Polygon = std::vector<Vec3d>;
  std::vector<Polygon> faces = {
      {{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}},
      {{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}},
      {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}},
      {{lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}},
      {{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}},
      {{hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}},
  };
  for (const MPlane& plane : planes) {
    const MVector n = plane.normal();
    const Vec3d normal(n.x, n.y, n.z);
    const auto distance = [&](const Vec3d& p) { return plane.directedDistance(MVector(p.x, p.y, p.z)); };
    std::vector<Polygon> kept;
    Polygon cut;
    for (const Polygon& face : faces) {
      Polygon out;
      for (size_t i = 0; i < face.size(); ++i) {
        const Vec3d& a = face[i];
        const Vec3d& b = face[(i + 1) % face.size()];
        const double da = distance(a), db = distance(b);
        if (da <= 0) out.push_back(a);
        if ((da <= 0) != (db <= 0)) {
          const Vec3d x = a + (b - a) * (da / (da - db));
          out.push_back(x);
          cut.push_back(x);
        }
      }
      if (out.size() >= 3) kept.push_back(out);
    }
    if (cut.size() >= 3) {
      Vec3d centre;
      for (const Vec3d& p : cut) centre = centre + p;
      centre = centre / static_cast<double>(cut.size());
      const Vec3d u = Normalized(cut[0] - centre), v = Cross(normal, u);
      std::sort(cut.begin(), cut.end(), [&](const Vec3d& a, const Vec3d& b) {
        return std::atan2(Dot(a - centre, v), Dot(a - centre, u)) < std::atan2(Dot(b - centre, v), Dot(b - centre, u));
      });
      kept.push_back(cut);
    }
    faces = kept;
  }
  double volume = 0.0;
  for (const Polygon& face : faces) {
    for (size_t i = 1; i + 1 < face.size(); ++i) volume += Dot(face[0], Cross(face[i], face[i + 1])) / 6.0;
  }
  return volume;
}

class CellStart : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ScratchArena::Open(ScratchArena::kDefaultCapacity)); }
  void TearDown() override {
    ScratchArena::Close();
    headless::Scene::Instance().Clear();
  }
};

TEST_F(CellStart, CellsFromTheirBoxAreTheSameSolidsAsFromTheWholeInput) {
  struct Case {
    const char* name;
    TriMesh mesh;
    int seeds;
    double spacing;
    float shrinking;
  };
  const std::vector<Case> cases = {
      {"sphere, 150 seeds", fracture_test::Icosphere(MPoint(0, 0, 0), 5, 3), 150, 0.9, 0.0f},
      {"sphere, 250 seeds with a gap", fracture_test::Icosphere(MPoint(0, 0, 0), 5, 3), 250, 0.7, 0.02f},
      {"box, 200 seeds", fracture_test::Box(MPoint(0, 0, 0), MPoint(10, 8, 6)), 200, 0.8, 0.0f},
      {"L prism, 150 seeds", fracture_test::LPrism(6), 150, 0.7, 0.0f},
  };
  for (const Case& c : cases) {
    List<Vec3d> points;
    for (const Vec3d& s : fracture_test::InteriorSeeds(c.mesh, c.seeds, c.spacing, 21)) points.Append(s);
    List<Tetrahedron> tetrahedra;
    Tetrahedralize(points, tetrahedra);
    const Outcome literal = Fracture(c.mesh, points, tetrahedra, c.shrinking, true);
    const Outcome fast = Fracture(c.mesh, points, tetrahedra, c.shrinking, false);
    EXPECT_EQ(literal.report.cellsFromBox, 0) << c.name;
    EXPECT_GT(fast.report.cellsFromBox, c.seeds / 10) << c.name << ": the case must exercise the box start";
    ASSERT_EQ(fast.pieces.size(), literal.pieces.size()) << c.name;
    List<List<int32_t>> incidence;
    BuildIncidence(points.num, tetrahedra, incidence);
    double boxLoss = 0.0, literalLoss = 0.0;  // summed distance from the exact cell volumes
    for (const auto& [seed, expected] : literal.pieces) {
      const std::string label = std::string(c.name) + ", seed " + std::to_string(seed);
      ASSERT_TRUE(fast.pieces.count(seed)) << label;
      const Piece& piece = fast.pieces.at(seed);
      if (fracture_test::ClosedByPosition(expected.points, expected.triangles).empty()) {
        EXPECT_EQ(fracture_test::ClosedByPosition(piece.points, piece.triangles), "") << label;
      }
      const double volume = fracture_test::Volume(piece.points, piece.triangles);
      const double literalVolume = fracture_test::Volume(expected.points, expected.triangles);
      if (piece.capFaces * 3 != static_cast<int>(piece.triangles.length())) {  // cut from the whole input
        EXPECT_EQ(volume, literalVolume) << label;
        continue;
      }
      // Both ways lose volume to the fixed merge distances, by amounts that depend
      // on the points each clip meets; the box start must lose no more.
      const std::vector<MPlane> planes = CellPlanes(seed, points, tetrahedra, incidence, c.shrinking);
      const double exact = ExactCellVolume(planes, {-100, -100, -100}, {100, 100, 100});
      EXPECT_NEAR(volume, exact, 5e-3 * exact) << label;
      boxLoss += std::fabs(volume - exact);
      literalLoss += std::fabs(literalVolume - exact);
      for (unsigned i = 0; i < piece.triangles.length(); ++i) {
        const MPoint& p = piece.points[static_cast<unsigned>(piece.triangles[i])];
        ASSERT_LE(DistanceToNearest(planes, p), 0.02) << label;
      }
    }
    EXPECT_LE(boxLoss, 1.2 * literalLoss) << c.name;
  }
}

TEST(SurfaceIndex, ReachAndSideOfBoxesAroundAClosedMesh) {
  const TriMesh sphere = fracture_test::Icosphere(MPoint(0, 0, 0), 5, 3);
  const SurfaceIndex index(sphere.points, sphere.triangles);
  ASSERT_TRUE(index.Closed());
  struct Case {
    const char* name;
    Vec3d lo, hi;
    bool reached;
  };
  const Case boxes[] = {
      {"around the centre", {-1, -1, -1}, {1, 1, 1}, false},
      {"across the surface", {4, -0.5, -0.5}, {6, 0.5, 0.5}, true},
      {"beyond the surface", {5.5, 5.5, 5.5}, {6, 6, 6}, false},
      {"holding the whole sphere", {-9, -9, -9}, {9, 9, 9}, true},
  };
  for (const Case& c : boxes) EXPECT_EQ(index.Reaches({c.lo, c.hi}), c.reached) << c.name;

  struct Point {
    Vec3d p;
    SurfaceIndex::Side side;
  };
  // Off-axis points, so that no ray runs through a vertex of the icosphere.
  const Point sides[] = {
      {{0.1, 0.13, 0.17}, SurfaceIndex::Side::kInside},  {{-4.2, 0.31, -0.57}, SurfaceIndex::Side::kInside},
      {{-7.0, 0.31, -0.57}, SurfaceIndex::Side::kOutside}, {{7.0, 0.31, -0.57}, SurfaceIndex::Side::kOutside},
      {{0.3, 4.9, 3.7}, SurfaceIndex::Side::kOutside},
  };
  for (const Point& q : sides) EXPECT_EQ(index.SideOf(q.p), q.side) << q.p.x << " " << q.p.y << " " << q.p.z;

  // A ray through a vertex cannot be told: the answer is unsure, never a guess.
  const MPoint& vertex = sphere.points[0];
  EXPECT_EQ(index.SideOf(Vec3d(vertex.x - 1.0, vertex.y, vertex.z)), SurfaceIndex::Side::kUnsure);

  // An open or inside-out surface gives no side.
  TriMesh open = sphere;
  open.triangles.setLength(open.triangles.length() - 3);
  EXPECT_FALSE(SurfaceIndex(open.points, open.triangles).Closed());
  TriMesh inverted = sphere;
  for (unsigned t = 0; t < inverted.triangles.length(); t += 3) std::swap(inverted.triangles[t + 1], inverted.triangles[t + 2]);
  const SurfaceIndex invertedIndex(inverted.points, inverted.triangles);
  ASSERT_TRUE(invertedIndex.Closed());
  EXPECT_EQ(invertedIndex.SideOf({0.1, 0.13, 0.17}), SurfaceIndex::Side::kUnsure);
}

}  // namespace
