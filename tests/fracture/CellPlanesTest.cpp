// Incidence, Delaunay neighbours, circumspheres and the cell planes built on them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fracture/Fracture.h"

namespace {

// Runs small hand-made tetrahedra through the steps that lead from a tetrahedralization to the
// planes bounding a seed's cell, with expected values that can be worked out on paper.
// BuildIncidence comes first wherever it is used: its lists hold indices into one particular
// tetrahedron list, so CollectNeighbours and CellPlane must be given that same list. Circumsphere
// is tested on its own, including the limit below which it refuses, because a refused tetrahedron
// cannot supply a plane. Failing calls are checked for leaving their outputs alone.
List<Vec3d> Points(const std::vector<Vec3d>& values) {
  List<Vec3d> points;
  for (const Vec3d& p : values) points.Append(p);
  return points;
}

List<Tetrahedron> Tets(const std::vector<Tetrahedron>& values) {
  List<Tetrahedron> tets;
  for (const Tetrahedron& t : values) tets.Append(t);
  return tets;
}

// Copies into a standard vector so that a whole list, order included, is compared in one
// expectation.
std::vector<int> Values(const List<int32_t>& list) { return {list.begin(), list.end()}; }

TEST(FractureCellPlanes, IncidenceListsLiveTetrahedraAscendingAndSkipsTheRest) {
  const List<Tetrahedron> tets =
      Tets({Tetrahedron::WithCorners(0, 1, 2, 3), Tetrahedron(), Tetrahedron::WithCorners(1, 2, 3, 4), Tetrahedron::WithCorners(0, 1, 2, 9), Tetrahedron::WithCorners(4, 3, 2, 0)});
  List<List<int32_t>> incidence;
  BuildIncidence(5, tets, incidence);
  ASSERT_EQ(incidence.num, 5);
  EXPECT_EQ(incidence.size, 5);
  // Tetrahedron 3 also has corner 0 but is absent: its corner 9 lies outside the five points,
  // which drops the whole tetrahedron, not just that corner.
  EXPECT_EQ(Values(incidence[0]), (std::vector<int>{0, 4}));
  EXPECT_EQ(Values(incidence[1]), (std::vector<int>{0, 2}));
  EXPECT_EQ(Values(incidence[4]), (std::vector<int>{2, 4}));
  EXPECT_EQ(incidence[4].granularity, 16);
}

TEST(FractureCellPlanes, NeighboursAreEveryOtherCornerOnceInOrderOfDiscovery) {
  const List<Tetrahedron> tets = Tets({Tetrahedron::WithCorners(0, 1, 2, 3), Tetrahedron::WithCorners(1, 2, 3, 4), Tetrahedron::WithCorners(5, 6, 7, 8)});
  List<List<int32_t>> incidence;
  BuildIncidence(9, tets, incidence);
  List<int32_t> neighbours(32);
  neighbours.Append(77);  // emptied first
  CollectNeighbours(1, incidence, tets, neighbours);
  // Faces of (0,1,2,3) holding 1: (0,1,2) gives 0, 2; (0,3,1) gives 0, 3; (1,3,2)
  // gives 3, 2; then (1,2,3,4) adds 4.
  EXPECT_EQ(Values(neighbours), (std::vector<int>{0, 2, 3, 4}));
  // The list still holds 0, 2, 3, 4 from the call before, so this also shows that results do not
  // pile up. Of (5,6,7,8), face (5,8,6) gives 5, 6 and (6,8,7) then adds 7.
  CollectNeighbours(8, incidence, tets, neighbours);
  EXPECT_EQ(Values(neighbours), (std::vector<int>{5, 6, 7}));
}

TEST(FractureCellPlanes, CircumsphereOfAUnitCornerAndItsDegenerateLimit) {
  // Start values that no correct result equals, so a call that returned true without writing would
  // fail below.
  Vec3d centre(9, 9, 9);
  double radius = -1;
  ASSERT_TRUE(Circumsphere({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, centre, radius));
  EXPECT_NEAR(centre.x, 0.5, 1e-15);
  EXPECT_NEAR(centre.y, 0.5, 1e-15);
  EXPECT_NEAR(centre.z, 0.5, 1e-15);
  EXPECT_NEAR(radius, std::sqrt(0.75), 1e-15);

  // No round centre to compare with here, so the defining property is tested instead: all four
  // corners lie one radius from the centre.
  const Vec3d a(1, 2, -3), b(4, -1, 0.5), c(-2, 0.3, 1), d(0.7, 5, 2);
  ASSERT_TRUE(Circumsphere(a, b, c, d, centre, radius));
  for (const Vec3d& p : {a, b, c, d}) EXPECT_NEAR(Length(p - centre), radius, 1e-12);

  // |Det4| is the cube of the edge for this corner: 0.0215^3 < 0.00001 < 0.022^3.
  for (const auto& [edge, usable] : {std::pair{0.0215, false}, std::pair{0.022, true}}) {
    // Reset each time, since the successful calls above have overwritten it and the untouched
    // check needs a known value.
    centre = Vec3d(9, 9, 9);
    EXPECT_EQ(Circumsphere({0, 0, 0}, {edge, 0, 0}, {0, edge, 0}, {0, 0, edge}, centre, radius), usable) << edge;
    if (!usable) {
      EXPECT_EQ(centre, Vec3d(9, 9, 9)) << "outputs untouched";
    }
  }
}

TEST(FractureCellPlanes, PlaneLiesShrinkingShortOfTheBisector) {
  // Seed 0 and neighbour 1 are 2 apart; two tetrahedra share them.
  const List<Vec3d> points = Points({{0, 0, 0}, {2, 0, 0}, {1, 3, 0.5}, {1, -0.5, 3}, {0.7, -2, -2.5}});
  const List<Tetrahedron> tets = Tets({Tetrahedron::WithCorners(0, 1, 2, 3), Tetrahedron::WithCorners(0, 1, 3, 4)});
  List<List<int32_t>> incidence;
  BuildIncidence(points.num, tets, incidence);
  struct Case {
    const char* name;
    float shrinking;
    double atSeed, atNeighbour, atMidpoint;
  };
  // The normal points from seed to neighbour, so the seed's side is negative. Shrinking 0.1 puts
  // the plane at x = 0.9 instead of 1: the seed is at 0 - 0.9 = -0.9, the neighbour at 2 - 0.9 =
  // 1.1.
  const Case cases[] = {
      {"shrinking 0.1", 0.1f, -0.9, 1.1, 0.1},
      {"no shrinking: the bisector", 0.0f, -1.0, 1.0, 0.0},
      {"negative shrinking moves past the bisector", -0.25f, -1.25, 0.75, -0.25},
  };
  for (const Case& c : cases) {
    MPlane plane;
    ASSERT_TRUE(CellPlane(0, 1, points, incidence, tets, c.shrinking, plane)) << c.name;
    const double tolerance = 1e-6;  // the float shrinking widened to double
    EXPECT_NEAR(plane.directedDistance(MVector(0, 0, 0)), c.atSeed, tolerance) << c.name;
    EXPECT_NEAR(plane.directedDistance(MVector(2, 0, 0)), c.atNeighbour, tolerance) << c.name;
    // With the normal along x, any point with x = 1 measures the same as the midpoint; y = 7 and z
    // = -4 would expose a tilted plane.
    EXPECT_NEAR(plane.directedDistance(MVector(1, 7, -4)), c.atMidpoint, tolerance) << c.name;
    EXPECT_NEAR(plane.normal().length(), 1.0, 1e-15) << c.name;
  }
}

TEST(FractureCellPlanes, OnlyTetrahedraWithACircumsphereProvideThePlane) {
  // (0, 1, 2, 3) is flat; (0, 1, 4, 5) is not.
  const List<Vec3d> points =
      Points({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}, {1, 1, 2}, {1, -1, 2}, {5, 5, 5}});
  List<List<int32_t>> incidence;
  MPlane plane;
  plane.setPlane(0, 0, 0, 42);

  // The second tetrahedron is not flat but lacks corner 1, so it must not stand in for the flat
  // one that has both seeds.
  const List<Tetrahedron> flatOnly = Tets({Tetrahedron::WithCorners(0, 1, 2, 3), Tetrahedron::WithCorners(0, 4, 5, 6)});
  BuildIncidence(points.num, flatOnly, incidence);
  EXPECT_FALSE(CellPlane(0, 1, points, incidence, flatOnly, 0.0f, plane));
  EXPECT_EQ(plane.d(), 42) << "plane untouched";

  const List<Tetrahedron> both = Tets({Tetrahedron::WithCorners(0, 1, 2, 3), Tetrahedron::WithCorners(0, 1, 4, 5)});
  // Both seeds now list the flat tetrahedron first, so the plane is found only if the search goes
  // on past it.
  BuildIncidence(points.num, both, incidence);
  ASSERT_TRUE(CellPlane(0, 1, points, incidence, both, 0.0f, plane));
  EXPECT_NEAR(plane.directedDistance(MVector(1, 0, 0)), 0.0, 1e-12);
  // A seed in no live tetrahedron has no neighbours.
  List<int32_t> neighbours(32);
  CollectNeighbours(6, incidence, both, neighbours);
  EXPECT_EQ(neighbours.num, 0);
}

}  // namespace
