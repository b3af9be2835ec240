// The hull by CGAL's quickhull on the exact-predicate kernel, read back as lists.
#include "post/ConvexHull.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/convex_hull_3.h>

namespace post {
namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
using HullSurface = CGAL::Surface_mesh<Point>;

// Whether four of the points are not in one plane, by exact orientation tests.
bool SpansVolume(const std::vector<Point>& points) {
  size_t second = 1, third = 0;
  while (second < points.size() && points[second] == points[0]) ++second;
  if (second >= points.size()) return false;
  for (third = second + 1; third < points.size(); ++third) {
    if (!CGAL::collinear(points[0], points[second], points[third])) break;
  }
  if (third >= points.size()) return false;
  for (size_t fourth = third + 1; fourth < points.size(); ++fourth) {
    if (CGAL::orientation(points[0], points[second], points[third], points[fourth]) != CGAL::COPLANAR) return true;
  }
  return false;
}

}  // namespace

OwnedMesh ComputeConvexHull(std::span<const Vec3d> points) {
  std::vector<Point> input;
  input.reserve(points.size());
  for (const Vec3d& p : points) input.emplace_back(p.x, p.y, p.z);
  OwnedMesh hull;
  if (!SpansVolume(input)) return hull;

  HullSurface surface;
  CGAL::convex_hull_3(input.begin(), input.end(), surface);
  std::vector<int> index(surface.number_of_vertices(), -1);
  for (const HullSurface::Vertex_index v : surface.vertices()) {
    index[v.idx()] = static_cast<int>(hull.points.size());
    const Point& p = surface.point(v);
    hull.points.push_back({p.x(), p.y(), p.z()});
  }
  for (const HullSurface::Face_index f : surface.faces()) {
    std::array<int, 3> tri{};
    size_t corner = 0;
    for (const HullSurface::Vertex_index v : CGAL::vertices_around_face(surface.halfedge(f), surface)) {
      if (corner < 3) tri[corner] = index[v.idx()];
      ++corner;
    }
    // A hull of a set that spans a volume comes out triangulated.
    if (corner == 3) hull.triangles.push_back(tri);
  }
  return hull;
}

}  // namespace post
