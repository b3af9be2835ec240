// Cells that cannot reach most of the input start from their box or from a
// piece of the input instead of the whole input. Side by side with the literal
// driver, every fragment must be the same solid: the same seeds give
// fragments, closed wherever the literal ones are; a cell cut from the whole
// input is unchanged; every corner lies on the input or on one of the cell's own
// planes; and its volume is as near the exact volume of the input within the
// cell as the literal fragment's. A cell inside the input, built as its convex
// polytope, is closed by index and has the exact volume, on seed grids too.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ArenaSceneTest.h"
#include "TestMeshes.h"
#include "core/ScratchArena.h"
#include "delaunay/Delaunay.h"
#include "fracture/Closure.h"
#include "fracture/ConvexFragment.h"
#include "fracture/MissedNeighbours.h"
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
  std::map<int, Piece> pieces;                    // by seed
  std::map<int, std::vector<int>> capFaceIndices;  // by seed: its extracted (cap) faces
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
    outcome.capFaceIndices[SeedOfName(shape->parent->name)] = shape->geometry->ExtractedFaces();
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

// The exact volume of the part of a closed outward mesh on the kept side of
// every plane. The surface is kept as signed polygons: each plane clips them,
// and the region it cuts off is closed by a fan from one point of the plane over
// the cut edges (a signed cover of the cut, which later planes clip in turn).
double ExactClippedVolume(const TriMesh& mesh, const std::vector<MPlane>& planes) {
  struct Polygon {
    std::vector<Vec3d> corners;
    double sign;
  };
  // Triangles wholly on the kept side of every plane count as they are (they
  // never reach a cut); only the others are clipped.
  double volume = 0.0;
  std::vector<Polygon> polygons;
  for (unsigned t = 0; t + 2 < mesh.triangles.length(); t += 3) {
    Polygon p{{}, 1.0};
    for (unsigned k = 0; k < 3; ++k) {
      const MPoint& q = mesh.points[static_cast<unsigned>(mesh.triangles[t + k])];
      p.corners.push_back(Vec3d(q.x, q.y, q.z));
    }
    bool inside = true;
    for (const MPlane& plane : planes) {
      for (const Vec3d& c : p.corners) inside = inside && plane.directedDistance(MVector(c.x, c.y, c.z)) <= 0;
    }
    if (inside) {
      volume += Dot(p.corners[0], Cross(p.corners[1], p.corners[2])) / 6.0;
    } else {
      polygons.push_back(p);
    }
  }
  for (const MPlane& plane : planes) {
    const auto distance = [&](const Vec3d& p) { return plane.directedDistance(MVector(p.x, p.y, p.z)); };
    std::vector<Polygon> kept;
    std::vector<std::pair<Vec3d, Vec3d>> cutEdges;  // a -> b along the plane, as the kept polygons run them
    std::vector<double> cutSigns;
    kept.reserve(polygons.size());
    for (Polygon& polygon : polygons) {
      bool inside = true, beyond = true;
      for (const Vec3d& c : polygon.corners) {
        const double d = distance(c);
        inside = inside && d <= 0;
        beyond = beyond && d > 0;
      }
      if (beyond) continue;
      if (inside) {  // untouched by this plane
        kept.push_back(std::move(polygon));
        continue;
      }
      Polygon out{{}, polygon.sign};
      const size_t n = polygon.corners.size();
      for (size_t i = 0; i < n; ++i) {
        const Vec3d& a = polygon.corners[i];
        const Vec3d& b = polygon.corners[(i + 1) % n];
        const double da = distance(a), db = distance(b);
        if (da <= 0) out.corners.push_back(a);
        if ((da <= 0) != (db <= 0)) out.corners.push_back(a + (b - a) * (da / (da - db)));
      }
      if (out.corners.size() < 3) continue;
      // Edges of the clipped polygon that lie in the plane close the cut.
      for (size_t i = 0; i < out.corners.size(); ++i) {
        const Vec3d& a = out.corners[i];
        const Vec3d& b = out.corners[(i + 1) % out.corners.size()];
        if (std::fabs(distance(a)) < 1e-12 && std::fabs(distance(b)) < 1e-12 && !(a == b)) {
          cutEdges.push_back({a, b});
          cutSigns.push_back(out.sign);
        }
      }
      kept.push_back(out);
    }
    if (!cutEdges.empty()) {
      const Vec3d hub = cutEdges[0].first;
      for (size_t e = 0; e < cutEdges.size(); ++e) {
        kept.push_back({{hub, cutEdges[e].second, cutEdges[e].first}, cutSigns[e]});
      }
    }
    polygons.swap(kept);
  }
  for (const Polygon& polygon : polygons) {
    for (size_t i = 1; i + 1 < polygon.corners.size(); ++i) {
      volume += polygon.sign * Dot(polygon.corners[0], Cross(polygon.corners[i], polygon.corners[i + 1])) / 6.0;
    }
  }
  return volume;
}

using CellStart = fracture_test::ArenaSceneTest;

TEST_F(CellStart, CellsFromTheirBoxOrAPieceAreTheSameSolidsAsFromTheWholeInput) {
  struct Case {
    const char* name;
    TriMesh mesh;
    int seeds;
    double spacing;
    float shrinking;
    bool boxes;   // the input is thick enough for cells that do not reach its surface
    bool pieces;  // and large enough to be cut into pieces
  };
  const std::vector<Case> cases = {
      {"sphere, 150 seeds", fracture_test::Icosphere(MPoint(0, 0, 0), 5, 3), 150, 0.9, 0.0f, true, false},
      {"sphere, 250 seeds with a gap", fracture_test::Icosphere(MPoint(0, 0, 0), 5, 3), 250, 0.7, 0.02f, true, false},
      {"box, 200 seeds", fracture_test::Box(MPoint(0, 0, 0), MPoint(10, 8, 6)), 200, 0.8, 0.0f, true, false},
      {"L prism, 150 seeds", fracture_test::LPrism(6), 150, 0.7, 0.0f, true, false},
      {"fine sphere, 200 seeds", fracture_test::Icosphere(MPoint(0, 0, 0), 5, 4), 200, 0.8, 0.0f, true, true},
      {"fine torus, 100 seeds with a gap", fracture_test::Torus(6, 2.5, 64, 40), 100, 0.8, 0.01f, false, true},
  };
  double allFastLoss = 0.0, allLiteralLoss = 0.0;
  for (const Case& c : cases) {
    List<Vec3d> points;
    for (const Vec3d& s : fracture_test::InteriorSeeds(c.mesh, c.seeds, c.spacing, 21)) points.Append(s);
    List<Tetrahedron> tetrahedra;
    Tetrahedralize(points, tetrahedra);
    const Outcome literal = Fracture(c.mesh, points, tetrahedra, c.shrinking, true);
    const Outcome fast = Fracture(c.mesh, points, tetrahedra, c.shrinking, false);
    EXPECT_EQ(literal.report.cellsFromBox + literal.report.cellsFromPiece, 0) << c.name;
    if (c.boxes) {
      EXPECT_GT(fast.report.cellsFromBox, 0) << c.name << ": the case must exercise the box start";
    }
    if (c.pieces) {
      EXPECT_GT(fast.report.cellsFromPiece, c.seeds / 4) << c.name << ": and the piece start";
    }
    ASSERT_EQ(fast.pieces.size(), literal.pieces.size()) << c.name;
    List<List<int32_t>> incidence;
    BuildIncidence(points.num, tetrahedra, incidence);
    double fastLoss = 0.0, literalLoss = 0.0;  // summed distance from the exact volumes
    int unchanged = 0, builtInside = 0;
    const SurfaceIndex surface(c.mesh.points, c.mesh.triangles);
    const CellStartInputs inside{points, tetrahedra, incidence, c.shrinking, &surface, nullptr};
    for (const auto& [seed, expected] : literal.pieces) {
      const std::string label = std::string(c.name) + ", seed " + std::to_string(seed);
      ASSERT_TRUE(fast.pieces.count(seed)) << label;
      const Piece& piece = fast.pieces.at(seed);
      if (fracture_test::ClosedByPosition(expected.points, expected.triangles).empty()) {
        EXPECT_EQ(fracture_test::ClosedByPosition(piece.points, piece.triangles), "") << label;
      }
      const double volume = fracture_test::Volume(piece.points, piece.triangles);
      const double literalVolume = fracture_test::Volume(expected.points, expected.triangles);
      if (volume == literalVolume && piece.triangles.length() == expected.triangles.length()) {
        ++unchanged;  // cut from the whole input: the literal fragment itself
        continue;
      }
      // Both ways lose volume to the fixed merge distances, by amounts that depend
      // on the points each clip meets: the other starts must lose about as much
      // in each case and no more over all of them.
      const std::vector<MPlane> planes = CellPlanes(seed, points, tetrahedra, incidence, c.shrinking);
      const double exact = ExactClippedVolume(c.mesh, planes);
      EXPECT_NEAR(volume, exact, 5e-3 * exact) << label;
      fastLoss += std::fabs(volume - exact);
      literalLoss += std::fabs(literalVolume - exact);
      if (ChooseCellStart(seed, inside).start == ::CellStart::kBoxInside) {
        // A cell inside the input, built as its convex polytope: closed by index
        // (its faces share their corners), with the exact volume and every
        // corner on a cell plane; none of the clipper's merges apply.
        ++builtInside;
        EXPECT_TRUE(ClosedByIndex(piece.triangles, piece.points.length())) << label;
        EXPECT_NEAR(volume, exact, 1e-9 * exact) << label << ": inside";
        for (unsigned i = 0; i < piece.points.length(); ++i) {
          ASSERT_LE(DistanceToNearest(planes, piece.points[i]), 1e-9) << label << ": corner of a cell inside";
        }
        continue;
      }
      std::vector<int> capCorner(piece.points.length(), 0);
      for (const int face : fast.capFaceIndices.at(seed)) {
        for (int k = 0; k < 3; ++k) capCorner[static_cast<size_t>(piece.triangles[static_cast<unsigned>(3 * face + k)])] = 1;
      }
      // Merges of up to 0.02 can chain over the clips of a cell.
      constexpr double kDrift = 0.05;
      std::vector<char> checked(piece.points.length(), 0);
      for (unsigned i = 0; i < piece.triangles.length(); ++i) {
        const size_t v = static_cast<size_t>(piece.triangles[i]);
        if (checked[v]) continue;
        checked[v] = 1;
        const MPoint& p = piece.points[static_cast<unsigned>(v)];
        if (capCorner[v]) {
          ASSERT_LE(DistanceToNearest(planes, p), kDrift) << label << ": cap corner";
        } else {
          ASSERT_TRUE(fracture_test::NearSurface(c.mesh, p, kDrift)) << label << ": surface corner";
        }
      }
    }
    EXPECT_EQ(builtInside, fast.report.cellsFromBox) << c.name << ": every cell from its box is built as a polytope";
    EXPECT_LE(fastLoss, 1.5 * literalLoss) << c.name;
    allFastLoss += fastLoss;
    allLiteralLoss += literalLoss;
    EXPECT_GE(unchanged, static_cast<int>(fast.pieces.size()) - fast.report.cellsFromBox - fast.report.cellsFromPiece)
        << c.name << ": a cell cut from the whole input is the literal one";
  }
  EXPECT_LE(allFastLoss, allLiteralLoss) << "over all cases";
}

// The volume of the bounded intersection of the planes' kept half-spaces
// around `inside`, by faces: each plane's face is a large square in the plane
// clipped by every other plane, and the volume is the sum of face area times
// distance from `inside` over three. Independent of how a solid is clipped
// plane by plane, and well conditioned where planes nearly coincide.
double ExactConvexVolume(const std::vector<MPlane>& planes, const Vec3d& inside, double reach) {
  double volume = 0.0;
  for (size_t i = 0; i < planes.size(); ++i) {
    const MVector n = planes[i].normal();
    const Vec3d normal(n.x, n.y, n.z);
    const double height = -planes[i].directedDistance(MVector(inside.x, inside.y, inside.z));
    const Vec3d foot = inside + normal * height;
    const Vec3d u = Normalized(Cross(normal, std::fabs(normal.x) < 0.9 ? Vec3d(1, 0, 0) : Vec3d(0, 1, 0)));
    const Vec3d v = Cross(normal, u);
    std::vector<Vec3d> face = {foot - u * reach - v * reach, foot + u * reach - v * reach, foot + u * reach + v * reach,
                               foot - u * reach + v * reach};
    for (size_t j = 0; j < planes.size() && face.size() >= 3; ++j) {
      if (j == i) continue;
      const auto distance = [&](const Vec3d& p) { return planes[j].directedDistance(MVector(p.x, p.y, p.z)); };
      std::vector<Vec3d> out;
      for (size_t k = 0; k < face.size(); ++k) {
        const Vec3d& a = face[k];
        const Vec3d& b = face[(k + 1) % face.size()];
        const double da = distance(a), db = distance(b);
        if (da <= 0) out.push_back(a);
        if ((da <= 0) != (db <= 0)) out.push_back(a + (b - a) * (da / (da - db)));
      }
      face.swap(out);
    }
    double area = 0.0;
    for (size_t k = 1; k + 1 < face.size(); ++k) area += Dot(Cross(face[k] - face[0], face[k + 1] - face[0]), normal) / 2;
    volume += area * height / 3;
  }
  return volume;
}

// Cells inside the input on seed grids, where the Voronoi diagram is degenerate:
// vertices shared by eight cells (co-spherical seeds), planes through vertices
// of other cells, and edges far shorter than the clipper's 0.02 weld. The grid
// is spaced 32 apart, as the fracture node's frame spaces cells. Each cell built
// as its polytope must be closed by index with no flat or doubled triangle,
// hold the exact volume of the planes it was cut by with every corner on three
// of them, and be its seed's Voronoi cell: no corner nearer another seed beyond
// the tolerance of the missed-neighbour check, and the volume of the cell cut
// by every other seed's bisector.
TEST_F(CellStart, CellsOutsideTheInputGiveNothingAsFromTheWholeInput) {
  // Seeds over a box twice the sphere's: the cells far outside reach no input
  // triangle and are proven empty by their polytope alone; every seed must give
  // what cutting the whole input gives (a fragment, or nothing).
  const TriMesh sphere = fracture_test::Icosphere(MPoint(0, 0, 0), 5, 3);
  List<Vec3d> points;
  for (int i = 0; i < 7; ++i) {
    for (int j = 0; j < 7; ++j) {
      for (int k = 0; k < 7; ++k) {
        // Off the exact lattice, so that the tetrahedralization sees general position.
        points.Append(Vec3d(-9.0 + 3.0 * i + 0.01 * j, -9.0 + 3.0 * j + 0.013 * k, -9.0 + 3.0 * k + 0.007 * i));
      }
    }
  }
  List<Tetrahedron> tetrahedra;
  Tetrahedralize(points, tetrahedra);
  const Outcome literal = Fracture(sphere, points, tetrahedra, 0.0f, true);
  const Outcome fast = Fracture(sphere, points, tetrahedra, 0.0f, false);
  EXPECT_GT(fast.report.cellsOutside, 0) << "the case must exercise the outside start";
  EXPECT_EQ(literal.report.cellsOutside, 0);
  ASSERT_EQ(fast.report.fates.size(), literal.report.fates.size());
  for (size_t s = 0; s < fast.report.fates.size(); ++s) {
    EXPECT_EQ(fast.report.fates[s], literal.report.fates[s]) << "seed " << s;
    EXPECT_EQ(fast.pieces.count(static_cast<int>(s)), literal.pieces.count(static_cast<int>(s))) << "seed " << s;
  }
}

TEST(ConvexFragment, CellsOfSeedGridsAreExactClosedPolytopes) {
  constexpr double kSpacing = 32.0;
  struct Case {
    const char* name;
    double shift;   // every other layer moved by this share of the spacing along x and y
    double jitter;  // every seed moved by up to this on each axis
    float shrinking;
    double voronoiSlack;  // how far the volume may be from the Voronoi cell's, relative
    int minBuilt;         // cells built from their box at least (of the 64 not in the outer layer)
    bool missed;          // some cells are cut by missed neighbours
  };
  // An exact grid has flat tetrahedra, whose cells never start from their box;
  // moved by 0.003, the seeds are co-spherical but for that, and the Voronoi
  // vertices shared by eight cells split into ones about as far apart. Moved
  // by 1e-5 and less, the tetrahedralization misses neighbours and gets some
  // cell boxes wrong (their starts stay unproven).
  const std::vector<Case> cases = {
      {"cubic grid moved by 0.003 at most", 0.0, 0.003, 0.0f, 1e-8, 64, false},
      {"the same with a gap", 0.0, 0.003, 0.5f, 1e-8, 64, false},
      {"layers shifted by half a cell, moved by 0.003", 0.5, 0.003, 0.0f, 1e-8, 64, false},
      {"cubic grid moved by 0.03", 0.0, 0.03, 0.0f, 1e-8, 64, false},
      // Slivers thinner than the missed-neighbour tolerance stay.
      {"cubic grid moved by 1e-5", 0.0, 1e-5, 0.0f, 1e-6, 20, true},
      {"layers shifted by half a cell, moved by 1e-7", 0.5, 1e-7, 0.0f, 1e-8, 5, true},
  };
  const TriMesh box = fracture_test::Box(MPoint(0, 0, 0), MPoint(7 * kSpacing, 7 * kSpacing, 7 * kSpacing));
  const SurfaceIndex surface(box.points, box.triangles);
  for (const Case& c : cases) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> jitter(-c.jitter, c.jitter);
    List<Vec3d> points;
    for (int z = 0; z < 6; ++z) {
      for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
          const double shift = (z % 2) * c.shift;
          // Off the box faces' diagonals, so that the inside test's rays meet no edge.
          points.Append(Vec3d((0.75 + x + shift) * kSpacing + jitter(random),
                              (0.8 + y + shift) * kSpacing + jitter(random), (0.85 + z) * kSpacing + jitter(random)));
        }
      }
    }
    const int32_t seeds = points.num;
    List<Tetrahedron> tetrahedra;
    Tetrahedralize(points, tetrahedra);
    List<List<int32_t>> incidence;
    BuildIncidence(points.num, tetrahedra, incidence);
    std::vector<int32_t> members(static_cast<size_t>(seeds));
    for (int32_t p = 0; p < seeds; ++p) members[static_cast<size_t>(p)] = p;
    const SeedIndex index(points, members);
    const CellStartInputs cells{points, tetrahedra, incidence, c.shrinking, &surface, nullptr};
    int built = 0, missed = 0;
    for (int32_t s = 0; s < seeds; ++s) {
      const StartChoice choice = ChooseCellStart(s, cells);
      if (choice.start != ::CellStart::kBoxInside) continue;
      const std::string label = std::string(c.name) + ", seed " + std::to_string(s);
      ConvexFragment fragment;
      if (!BuildConvexFragment(s, cells, &index, choice.box, fragment)) {
        // Only a box the tetrahedralization got wrong leaves the start unproven.
        Box3d cellBox;
        ASSERT_TRUE(CellBox(s, cells, cellBox)) << label;
        EXPECT_FALSE(Contains(cellBox, Box3d{points[s], points[s]})) << label << ": unproven";
        continue;
      }
      ++built;
      missed += fragment.missedNeighbourPlanes > 0;
      const MIntArray& triangles = fragment.triangleVertices;
      ASSERT_TRUE(ClosedByIndex(triangles, fragment.points.length())) << label;
      ASSERT_EQ(fragment.capFlags.size() * 3, triangles.length()) << label;
      EXPECT_EQ(std::count(fragment.capFlags.begin(), fragment.capFlags.end(), 1),
                static_cast<std::ptrdiff_t>(fragment.capFlags.size()))
          << label;
      std::set<std::array<int, 3>> distinct;
      for (unsigned t = 0; t < triangles.length(); t += 3) {
        std::array<int, 3> corners{triangles[t], triangles[t + 1], triangles[t + 2]};
        const MPoint &a = fragment.points[static_cast<unsigned>(corners[0])],
                     &b = fragment.points[static_cast<unsigned>(corners[1])],
                     &d = fragment.points[static_cast<unsigned>(corners[2])];
        // Flat to rounding for its size (a face only 1e-7 wide has slivers).
        const double sides = (b - a) * (b - a) + (d - b) * (d - b) + (a - d) * (a - d);
        EXPECT_GT(((b - a) ^ (d - a)).length(), 1e-13 * sides) << label << ": a flat triangle";
        std::sort(corners.begin(), corners.end());
        EXPECT_TRUE(distinct.insert(corners).second) << label << ": a doubled triangle";
      }
      const double volume = fracture_test::Volume(fragment.points, triangles);
      const Vec3d seed = points[s];
      EXPECT_NEAR(volume, ExactConvexVolume(fragment.planes, seed, 2 * kSpacing), 1e-11 * volume) << label;
      std::vector<MPlane> bisectors;
      for (int32_t j = 0; j < seeds; ++j) {
        if (j == s) continue;
        bisectors.emplace_back();
        BisectorPlane(points[s], points[j], c.shrinking, bisectors.back());
      }
      // The cell planes are bisectors (through circumcentres, which near
      // co-spherical seeds are known to about 1e-9), so the fragment is the
      // Voronoi cell, but for slivers the missed-neighbour tolerance leaves.
      const double voronoi = ExactConvexVolume(bisectors, seed, 2 * kSpacing);
      EXPECT_NEAR(volume, voronoi, c.voronoiSlack * voronoi) << label << ": the Voronoi cell";
      for (unsigned i = 0; i < fragment.points.length(); ++i) {
        const MPoint& p = fragment.points[i];
        int on = 0;
        for (const MPlane& plane : fragment.planes) on += plane.distance(MVector(p.x, p.y, p.z)) <= 1e-9;
        ASSERT_GE(on, 3) << label << ": corner " << i;
        for (const MPlane& plane : bisectors) {
          ASSERT_LE(plane.directedDistance(MVector(p.x, p.y, p.z)), kNearerSeedTolerance) << label << ": corner " << i;
        }
      }
    }
    EXPECT_GE(built, c.minBuilt) << c.name;
    EXPECT_EQ(missed > 0, c.missed) << c.name;
  }
}

TEST(ExactClippedVolume, AgreesWithOnePlaneClipsTheWholeMeshAndTheVolumeByFaces) {
  const TriMesh sphere = fracture_test::Icosphere(MPoint(0, 0, 0), 5, 3);
  EXPECT_NEAR(ExactClippedVolume(sphere, {}), fracture_test::Volume(sphere.points, sphere.triangles), 1e-9);
  for (const double d : {-3.0, -0.5, 0.0, 2.2}) {
    MPlane plane;
    const Vec3d n = Normalized(Vec3d(0.3, -0.5, 0.8));
    plane.setPlane(n.x, n.y, n.z, d);
    EXPECT_NEAR(ExactClippedVolume(sphere, {plane}), fracture_test::ClippedVolume(sphere, plane), 1e-9) << d;
  }
  // Two planes: a wedge, the sum of both halves of the second cut.
  MPlane first, second, secondFlipped;
  first.setPlane(1, 0, 0, -1.0);
  second.setPlane(0, 1, 0, 0.5);
  secondFlipped.setPlane(0, -1, 0, -0.5);
  EXPECT_NEAR(ExactClippedVolume(sphere, {first, second}) + ExactClippedVolume(sphere, {first, secondFlipped}),
              ExactClippedVolume(sphere, {first}), 1e-9);
  // By faces: a box of planes, and a corner cut off it.
  std::vector<MPlane> box;
  for (int axis = 0; axis < 3; ++axis) {
    for (const double sign : {-1.0, 1.0}) {
      Vec3d n;
      n[axis] = sign;
      box.emplace_back();
      box.back().setPlane(n.x, n.y, n.z, -1.0);  // |coordinate| <= 1
    }
  }
  EXPECT_NEAR(ExactConvexVolume(box, {0.1, 0.2, 0.3}, 10.0), 8.0, 1e-12);
  const Vec3d d = Normalized(Vec3d(1, 1, 1));
  box.emplace_back();
  box.back().setPlane(d.x, d.y, d.z, -2.0 / std::sqrt(3.0));  // x + y + z <= 2: a corner of legs 1
  EXPECT_NEAR(ExactConvexVolume(box, {0.1, 0.2, 0.3}, 10.0), 8.0 - 1.0 / 6.0, 1e-12);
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
