// Convex polytopes clipped plane by plane (ConvexCell.h) and the triangulation
// of their faces (ConvexFragment.h): closed by index through every cut, with
// the exact volume, vertices on the planes, no face folded, and triangles of
// the best shape the polygon allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fracture/Closure.h"
#include "fracture/ConvexCell.h"
#include "fracture/ConvexFragment.h"

namespace {

MPlane Plane(const Vec3d& normal, double offset) {
  const Vec3d n = Normalized(normal);
  MPlane plane;
  plane.setPlane(n.x, n.y, n.z, offset);
  return plane;
}

// Empty when every directed edge of the faces is run back exactly once by
// another face and no face repeats a corner; otherwise the first fault.
std::string ClosedByIndex(const ConvexPolytope& polytope) {
  std::map<std::pair<int32_t, int32_t>, int> edges;
  for (int32_t f = 0; f < polytope.FaceCount(); ++f) {
    const int32_t first = polytope.faceStart[f], end = polytope.faceStart[f + 1];
    if (end - first < 3) return "face " + std::to_string(f) + " has fewer than three corners";
    for (int32_t i = first; i < end; ++i) {
      const int32_t a = polytope.corners[i], b = polytope.corners[i + 1 < end ? i + 1 : first];
      if (a == b) return "face " + std::to_string(f) + " repeats a corner";
      if (++edges[{a, b}] > 1) return "edge " + std::to_string(a) + "-" + std::to_string(b) + " run twice";
    }
  }
  for (const auto& [edge, count] : edges) {
    if (!edges.count({edge.second, edge.first})) {
      return "edge " + std::to_string(edge.first) + "-" + std::to_string(edge.second) + " not run back";
    }
  }
  return "";
}

// By fans about the first vertex: exact for closed outward faces.
double Volume(const ConvexPolytope& polytope) {
  double volume = 0.0;
  const Vec3d& o = polytope.vertices[0];
  for (int32_t f = 0; f < polytope.FaceCount(); ++f) {
    const int32_t first = polytope.faceStart[f];
    const Vec3d& a = polytope.vertices[static_cast<size_t>(polytope.corners[first])];
    for (int32_t i = first + 1; i + 1 < polytope.faceStart[f + 1]; ++i) {
      const Vec3d& b = polytope.vertices[static_cast<size_t>(polytope.corners[i])];
      const Vec3d& c = polytope.vertices[static_cast<size_t>(polytope.corners[i + 1])];
      volume += Dot(a - o, Cross(b - o, c - o)) / 6.0;
    }
  }
  return volume;
}

TEST(ClipConvexPolytope, CutsOfABoxStayClosedByIndexWithTheirExactVolume) {
  const Box3d box{{0, 0, 0}, {2, 2, 2}};
  const Vec3d diagonal(1, 1, 1);
  const double sqrt3 = std::sqrt(3.0);
  struct Case {
    const char* name;
    std::vector<MPlane> planes;
    ConvexClipTolerances tolerances;
    bool left;
    double volume;
    size_t vertices;
    int32_t faces;
  };
  const ConvexClipTolerances fine{1e-9, 1e-9};
  const std::vector<Case> cases = {
      {"plane missing the box", {Plane({1, 0, 0}, -3)}, fine, true, 8.0, 8, 6},
      {"half", {Plane({1, 0, 0}, -1)}, fine, true, 4.0, 8, 6},
      {"corner cut", {Plane(diagonal, -5 / sqrt3)}, fine, true, 8.0 - 1.0 / 6.0, 10, 7},
      {"through three corners", {Plane(diagonal, -4 / sqrt3)}, fine, true, 8.0 - 4.0 / 3.0, 7, 7},
      {"along an edge only", {Plane({1, 1, 0}, -4 / std::sqrt(2.0))}, fine, true, 8.0, 8, 6},
      {"a corner within the tolerance", {Plane(diagonal, -6 / sqrt3 + 0.5e-9)}, fine, true, 8.0, 8, 6},
      {"a corner just beyond it", {Plane(diagonal, -6 / sqrt3 + 3e-9)}, fine, true, 8.0, 10, 7},
      {"a corner cut finer than the merge", {Plane(diagonal, -6 / sqrt3 + 1e-8)}, {1e-9, 1e-6}, true, 8.0, 8, 6},
      {"an edge bevelled",
       {Plane({1, 0, 0}, -1.5), Plane({0, 1, 0}, -1.5), Plane({1, 1, 0}, -2.5 / std::sqrt(2.0))}, fine, true,
       2 * (1.5 * 1.5 - 0.5 * 0.5 * 0.5), 10, 7},
      {"a wedge closing on an edge", {Plane({1, -1, 0}, 0), Plane({-1, -1, 0}, 2 / std::sqrt(2.0))}, fine, true,
       2.0, 6, 5},
      {"everything cut away", {Plane({-1, 0, 0}, 3)}, fine, false, 0.0, 0, 0},
      {"only a face left on the plane", {Plane({-1, 0, 0}, 2)}, fine, false, 0.0, 0, 0},
      // The first cut's corner at (2, 2, 1) lies on the second plane up to rounding.
      {"a cut's corner on the next plane", {Plane(diagonal, -5 / sqrt3), Plane({0, 0, 1}, -1)}, fine, true, 4.0, 8, 6},
  };
  for (const Case& c : cases) {
    ConvexPolytope polytope = BoxPolytope(box);
    bool left = true;
    for (const MPlane& plane : c.planes) left = left && ClipConvexPolytope(polytope, plane, c.tolerances);
    ASSERT_EQ(left, c.left) << c.name;
    if (!left) continue;
    EXPECT_EQ(ClosedByIndex(polytope), "") << c.name;
    // A merge moves a corner by up to its distance, and the faces at it with it.
    const double slack = c.tolerances.merge > 1e-9 ? 10 * c.tolerances.merge : 1e-12;
    EXPECT_NEAR(Volume(polytope), c.volume, slack) << c.name;
    EXPECT_EQ(polytope.vertices.size(), c.vertices) << c.name;
    EXPECT_EQ(polytope.FaceCount(), c.faces) << c.name;
    // Every vertex is a corner of at least three faces, each a box face or a plane.
    for (const Vec3d& p : polytope.vertices) {
      int on = 0;
      for (int axis = 0; axis < 3; ++axis) on += (p[axis] == 0.0) + (p[axis] == 2.0);
      for (const MPlane& plane : c.planes) on += std::fabs(plane.directedDistance(MVector(p.x, p.y, p.z))) < 1e-6;
      EXPECT_GE(on, 3) << c.name << ": " << p.x << " " << p.y << " " << p.z;
    }
  }
}

// Many cuts of the same kind as a cell's: planes tangent to a ball, every cut
// crossing the faces earlier cuts made, closer and closer to a sphere.
TEST(ClipConvexPolytope, ManyCutsAroundABallStayClosedAndConvex) {
  ConvexPolytope polytope = BoxPolytope({{-2, -2, -2}, {2, 2, 2}});
  std::vector<MPlane> planes;
  const double golden = M_PI * (3.0 - std::sqrt(5.0));
  const int count = 300;
  for (int i = 0; i < count; ++i) {
    const double z = 1.0 - 2.0 * (i + 0.5) / count, r = std::sqrt(1.0 - z * z);
    planes.push_back(Plane({r * std::cos(golden * i), r * std::sin(golden * i), z}, -1.0));
    ASSERT_TRUE(ClipConvexPolytope(polytope, planes.back(), {1e-9, 1e-9})) << i;
    ASSERT_EQ(ClosedByIndex(polytope), "") << i;
  }
  // Between the ball and a sphere's circumscribed polytope, and convex: every
  // vertex on the kept side of every plane.
  const double volume = Volume(polytope);
  EXPECT_GT(volume, 4.0 / 3.0 * M_PI);
  EXPECT_LT(volume, 4.0 / 3.0 * M_PI * 1.03);
  for (const Vec3d& p : polytope.vertices) {
    for (const MPlane& plane : planes) ASSERT_LE(plane.directedDistance(MVector(p.x, p.y, p.z)), 1e-9);
  }
  Box3d extent;
  ASSERT_TRUE(ConvexCellExtent({{-2, -2, -2}, {2, 2, 2}}, planes, extent));
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(extent.lo[axis], -1.0, 0.03);
    EXPECT_NEAR(extent.hi[axis], 1.0, 0.03);
  }
}

TEST(TriangulateConvexPolygon, CoversThePolygonWithoutFlatTrianglesWhereItCan) {
  struct Case {
    const char* name;
    std::vector<Vec3d> corners;  // counter-clockwise about +z
    double area;
    double worstShape;  // the smallest triangle's shape must reach this
  };
  std::vector<Vec3d> hexagon;
  for (int i = 0; i < 6; ++i) hexagon.push_back({std::cos(M_PI * i / 3), std::sin(M_PI * i / 3), 0});
  const std::vector<Case> cases = {
      {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0.5, 0.25},
      // Every triangulation of it has an ear of 120 degrees: shape sqrt(3)/10.
      {"regular hexagon", hexagon, 1.5 * std::sqrt(3.0), 0.173},
      // Fanned from its first corner, the square with side midpoints would have flat triangles.
      {"square with side midpoints",
       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}, {0, 2, 0}, {0, 1, 0}}, 4.0, 0.25},
      {"long strip with a short side", {{0, 0, 0}, {10, 0, 0}, {10, 1e-4, 0}, {0, 1, 0}}, 5.0005, 0.0},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> corners(c.corners.size());
    for (size_t i = 0; i < corners.size(); ++i) corners[i] = static_cast<int32_t>(i);
    MIntArray triangles;
    TriangulateConvexPolygon(c.corners, corners.data(), static_cast<int32_t>(corners.size()), triangles);
    ASSERT_EQ(triangles.length(), 3 * (corners.size() - 2)) << c.name;
    double area = 0.0, worst = 1.0;
    for (unsigned t = 0; t < triangles.length(); t += 3) {
      const Vec3d& a = c.corners[static_cast<size_t>(triangles[t])];
      const Vec3d& b = c.corners[static_cast<size_t>(triangles[t + 1])];
      const Vec3d& d = c.corners[static_cast<size_t>(triangles[t + 2])];
      const Vec3d normal = Cross(b - a, d - a);
      EXPECT_GT(normal.z, 0.0) << c.name << ": a triangle flat or wound backwards";
      area += 0.5 * normal.z;
      worst = std::min(worst, Length(normal) / (Dot(b - a, b - a) + Dot(d - b, d - b) + Dot(a - d, a - d)));
    }
    EXPECT_NEAR(area, c.area, 1e-12) << c.name;
    EXPECT_GE(worst, c.worstShape) << c.name;
  }
}

}  // namespace
