// Agreement with CGAL's 3D Delaunay triangulation for seeds in general position.
#include <gtest/gtest.h>

#include <CGAL/Delaunay_triangulation_3.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_3.h>

#include <algorithm>
#include <array>
#include <set>
#include <utility>
#include <vector>

#include "SeedSets.h"
#include "delaunay/Delaunay.h"
#include "delaunay/Predicates.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_3<int, Kernel>;
using Tds = CGAL::Triangulation_data_structure_3<VertexBase>;
using Cgal = CGAL::Delaunay_triangulation_3<Kernel, Tds>;
using Quad = std::array<int, 4>;

// Ascending order gives a tetrahedron one key however its corners are listed: (7, 2, 9, 4) and (9,
// 7, 4, 2) both become {2, 4, 7, 9}.
Quad Sorted(int a, int b, int c, int d) {
  Quad q{a, b, c, d};
  std::sort(q.begin(), q.end());
  return q;
}

TEST(CgalOracle, AgreesAwayFromTheHull) {
  const int n = 1500;
  // Five or more cospherical seeds would allow several valid divisions, and the two sets could
  // then differ without either being wrong.
  List<Vec3d> points = seeds::RandomCube(n, 30.0, 21);
  std::vector<std::pair<Kernel::Point_3, int>> input;
  // Each vertex carries its seed index, so cells of both results can be compared by index. This
  // runs before Tetrahedralize, which appends the super corners to points.
  for (int i = 0; i < n; ++i) input.emplace_back(Kernel::Point_3(points[i].x, points[i].y, points[i].z), i);
  const Cgal cgal(input.begin(), input.end());
  // CGAL merges coincident points into one vertex, so a duplicate seed would lower this count.
  ASSERT_EQ(static_cast<int>(cgal.number_of_vertices()), n);

  List<Tetrahedron> tets;
  ASSERT_TRUE(Tetrahedralize(points, tets));
  std::set<Quad> ours;
  for (const Tetrahedron& t : tets) {
    if (!t.IsLive()) continue;
    if (*std::max_element(t.vertices, t.vertices + 4) >= n) continue;  // has a super corner
    ours.insert(Sorted(t.vertices[0], t.vertices[1], t.vertices[2], t.vertices[3]));
  }
  std::set<Quad> theirs;
  for (auto c = cgal.finite_cells_begin(); c != cgal.finite_cells_end(); ++c) {
    theirs.insert(Sorted(c->vertex(0)->info(), c->vertex(1)->info(), c->vertex(2)->info(), c->vertex(3)->info()));
  }
  // A circumsphere empty of seeds and super corners is also empty of seeds alone, so this
  // direction needs no filter on the cells.
  int missingInCgal = 0;
  for (const Quad& q : ours) missingInCgal += theirs.count(q) ? 0 : 1;
  EXPECT_EQ(missingInCgal, 0) << "tetrahedra of ours on seeds only that CGAL does not have";

  // Cells whose circumsphere lies inside the super-tetrahedron cannot see its
  // corners, so they must be ours too.
  const Vec3d* corner = &points[n];
  // opposite[f] is the corner missing from faces[f]: {0, 3, 1} leaves out 2.
  const int faces[4][3] = {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}};
  const int opposite[4] = {3, 2, 0, 1};
  int checked = 0, missingInOurs = 0;
  for (auto c = cgal.finite_cells_begin(); c != cgal.finite_cells_end(); ++c) {
    const Kernel::Point_3 centre = CGAL::circumcenter(c->vertex(0)->point(), c->vertex(1)->point(),
                                                      c->vertex(2)->point(), c->vertex(3)->point());
    const double radius = std::sqrt(CGAL::squared_distance(centre, c->vertex(0)->point()));
    const Vec3d m(centre.x(), centre.y(), centre.z());
    bool inside = true;
    for (int f = 0; f < 4 && inside; ++f) {
      const Vec3d &a = corner[faces[f][0]], &b = corner[faces[f][1]], &cc = corner[faces[f][2]];
      // Distance inside, whichever way the face's normal points.
      const double side = FacePlaneDistance(a, b, cc, corner[opposite[f]]) < 0 ? -1.0 : 1.0;
      // The sphere must clear the face by more than rounding: radius 2 needs a distance above
      // 2.000000002. The first face that fails ends the loop.
      inside = side * FacePlaneDistance(a, b, cc, m) > radius * (1.0 + 1e-9);
    }
    if (!inside) continue;
    ++checked;
    missingInOurs +=
        ours.count(Sorted(c->vertex(0)->info(), c->vertex(1)->info(), c->vertex(2)->info(), c->vertex(3)->info())) ? 0
                                                                                                                 : 1;
  }
  // Without enough cells checked, zero missing would prove little: of 9001 cells, at least 4501
  // must qualify.
  EXPECT_GT(checked, static_cast<int>(theirs.size()) / 2);
  EXPECT_EQ(missingInOurs, 0);
}

}  // namespace
