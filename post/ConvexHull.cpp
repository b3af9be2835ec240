// The hull in two passes of tetrahedralizations on the exact-predicate kernel,
// read back as lists.
//
// Quickhull (CGAL::convex_hull_3) was the first choice, but which points on a
// flat face it keeps, and how it triangulates that face, changed from run to
// run of the same input (it follows memory addresses), and its exact fallback
// on the many coplanar corners of a fragment's caps was slow. A plain
// tetrahedralization (orientation tests only) of all the points gives a hull
// surface; its extreme points, where three or more hull planes meet, are the
// same whatever that surface's triangulation. The hull is then the hull faces
// of a second tetrahedralization, of the extreme points alone inserted one by
// one in lexicographic order, which depends on nothing but the points. About
// 2.5 times faster than quickhull on the peer kit's fragments, with the same
// hull points (bench/app/PostStepsBench.cpp).
#include "post/ConvexHull.h"

#include <CGAL/Triangulation_3.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <algorithm>

namespace post {
namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
using Tetrahedralization = CGAL::Triangulation_3<Kernel>;

struct HullFacet {
  std::array<Point, 3> corners;  // counter-clockwise seen from outside
};

// The points inserted one by one in the order given, each located from the last.
void InsertInOrder(Tetrahedralization& t, const std::vector<Point>& points) {
  Tetrahedralization::Cell_handle hint;
  for (const Point& p : points) hint = t.insert(p, hint)->cell();
}

// The hull faces of a tetrahedralization of dimension 3.
std::vector<HullFacet> HullFacets(const Tetrahedralization& t) {
  std::vector<HullFacet> facets;
  for (auto cell = t.all_cells_begin(); cell != t.all_cells_end(); ++cell) {
    if (!t.is_infinite(cell)) continue;
    const int infinite = cell->index(t.infinite_vertex());
    // A cell's vertices are positively oriented, so the facet opposite vertex i
    // read as (i+1, i+2, i+3) faces vertex i when i is odd and away from it when
    // i is even; outward is towards the infinite vertex.
    const int a = (infinite + 1) & 3, b = (infinite + 2) & 3, c = (infinite + 3) & 3;
    HullFacet facet{{cell->vertex(a)->point(), cell->vertex(b)->point(), cell->vertex(c)->point()}};
    if (infinite % 2 == 0) std::swap(facet.corners[1], facet.corners[2]);
    facets.push_back(facet);
  }
  return facets;
}

bool LexicographicLess(const Point& p, const Point& q) {
  if (p.x() != q.x()) return p.x() < q.x();
  if (p.y() != q.y()) return p.y() < q.y();
  return p.z() < q.z();
}

// Hull points where three or more distinct hull planes meet, in lexicographic order.
std::vector<Point> ExtremePoints(const std::vector<HullFacet>& facets) {
  std::vector<std::pair<Point, size_t>> incidences;  // (corner, facet)
  for (size_t f = 0; f < facets.size(); ++f) {
    for (const Point& p : facets[f].corners) incidences.push_back({p, f});
  }
  std::sort(incidences.begin(), incidences.end(),
            [](const auto& x, const auto& y) { return LexicographicLess(x.first, y.first); });
  std::vector<Point> extreme;
  for (size_t i = 0; i < incidences.size();) {
    size_t j = i;
    while (j < incidences.size() && incidences[j].first == incidences[i].first) ++j;
    std::vector<size_t> planes;  // one facet per distinct plane
    for (size_t k = i; k < j && planes.size() < 3; ++k) {
      const HullFacet& candidate = facets[incidences[k].second];
      const bool known = std::any_of(planes.begin(), planes.end(), [&](size_t f) {
        const auto& c = facets[f].corners;
        return std::all_of(candidate.corners.begin(), candidate.corners.end(), [&](const Point& p) {
          return CGAL::orientation(c[0], c[1], c[2], p) == CGAL::COPLANAR;
        });
      });
      if (!known) planes.push_back(incidences[k].second);
    }
    if (planes.size() >= 3) extreme.push_back(incidences[i].first);
    i = j;
  }
  return extreme;
}

}  // namespace

OwnedMesh ComputeConvexHull(std::span<const Vec3d> points) {
  std::vector<Point> input;
  input.reserve(points.size());
  for (const Vec3d& p : points) input.emplace_back(p.x, p.y, p.z);
  OwnedMesh hull;
  Tetrahedralization all;
  InsertInOrder(all, input);
  if (all.dimension() < 3) return hull;  // all in one plane, on one line or fewer than four
  const std::vector<Point> extreme = ExtremePoints(HullFacets(all));
  Tetrahedralization corners;
  InsertInOrder(corners, extreme);
  if (corners.dimension() < 3) return hull;
  std::vector<HullFacet> facets = HullFacets(corners);

  // Points in lexicographic order, each facet from its smallest corner, facets sorted.
  for (const Point& p : extreme) hull.points.push_back({p.x(), p.y(), p.z()});
  const auto indexOf = [&](const Point& p) {
    return static_cast<int>(std::lower_bound(extreme.begin(), extreme.end(), p, LexicographicLess) - extreme.begin());
  };
  for (const HullFacet& facet : facets) {
    std::array<int, 3> tri = {indexOf(facet.corners[0]), indexOf(facet.corners[1]), indexOf(facet.corners[2])};
    std::rotate(tri.begin(), std::min_element(tri.begin(), tri.end()), tri.end());
    hull.triangles.push_back(tri);
  }
  std::sort(hull.triangles.begin(), hull.triangles.end());
  return hull;
}

}  // namespace post
