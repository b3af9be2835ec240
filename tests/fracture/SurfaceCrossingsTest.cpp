// Crossing triangle pairs of an input surface: counted where the surface truly
// passes through itself, never where parts of it only touch or nearly touch.
#include <gtest/gtest.h>

#include <vector>

#include "TestMeshes.h"
#include "fracture/SurfaceIndex.h"

namespace {

using fracture_test::TriMesh;

// The shells as one mesh, as an importer gives touching or overlapping objects
// that were welded together.
TriMesh Joined(const std::vector<TriMesh>& shells) {
  TriMesh joined;
  for (const TriMesh& shell : shells) {
    const int base = static_cast<int>(joined.points.length());
    for (unsigned i = 0; i < shell.points.length(); ++i) joined.points.append(shell.points[i]);
    for (unsigned i = 0; i < shell.triangles.length(); ++i) joined.triangles.append(base + shell.triangles[i]);
  }
  return joined;
}

TEST(SurfaceCrossings, OnlySurfacesThatPassThroughThemselvesAreCounted) {
  const auto box = [](double x0, double y0, double z0, double x1, double y1, double z1) {
    return fracture_test::Box(MPoint(x0, y0, z0), MPoint(x1, y1, z1));
  };
  struct Case {
    const char* name;
    TriMesh mesh;
    bool crosses;
  };
  const std::vector<Case> cases = {
      {"sphere", fracture_test::Icosphere(MPoint(0, 0, 0), 5, 3), false},
      {"torus", fracture_test::Torus(6, 2.5, 32, 16), false},
      {"box inside a box", Joined({box(0, 0, 0, 4, 4, 4), box(1, 1, 1, 3, 3, 3)}), false},
      {"boxes sharing part of a face", Joined({box(0, 0, 0, 2, 2, 2), box(2, 0.5, 0.5, 4, 1.5, 1.5)}), false},
      {"boxes sharing an edge", Joined({box(0, 0, 0, 2, 2, 2), box(2, 2, 0, 4, 4, 2)}), false},
      {"boxes 1e-9 apart", Joined({box(0, 0, 0, 2, 2, 2), box(2 + 1e-9, 0.5, 0.5, 4, 1.5, 1.5)}), false},
      {"overlapping boxes", Joined({box(0, 0, 0, 2, 2, 2), box(1.1, 1.3, 0.7, 3, 3.1, 2.9)}), true},
      {"box pushed 1e-6 into another", Joined({box(0, 0, 0, 2, 2, 2), box(2 - 1e-6, 0.5, 0.5, 4, 1.5, 1.5)}), true},
      {"box through a box", Joined({box(0, 0, 0, 4, 4, 4), box(1, 1.2, -1, 3.1, 3, 5)}), true},
      {"overlapping fine spheres",
       Joined({fracture_test::Icosphere(MPoint(0, 0, 0), 5, 4), fracture_test::Icosphere(MPoint(3.1, 1.7, 0.4), 4, 4)}),
       true},
  };
  for (const Case& c : cases) {
    const SurfaceIndex index(c.mesh.points, c.mesh.triangles);
    ASSERT_TRUE(index.Closed()) << c.name;
    const int64_t crossings = index.CountCrossingPairs();
    if (c.crosses) {
      EXPECT_GT(crossings, 0) << c.name;
    } else {
      EXPECT_EQ(crossings, 0) << c.name;
    }
    EXPECT_EQ(index.CountCrossingPairs(4), crossings) << c.name << ": on four threads";
  }
}

TEST(SurfaceCrossings, EachCrossingPairIsCountedOnce) {
  // A small tetrahedron pokes its apex through the slanted face of a large one:
  // its three side faces pass through that face and nothing else crosses, so
  // three pairs, however many grid cells the large face spans.
  const auto tetrahedron = [](const MPoint& a, const MPoint& b, const MPoint& c, const MPoint& d) {
    TriMesh m;
    for (const MPoint& p : {a, b, c, d}) m.points.append(p);
    for (const int v : {0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2}) m.triangles.append(v);
    return m;
  };
  const TriMesh large = tetrahedron(MPoint(0, 0, 0), MPoint(4, 0, 0), MPoint(0, 4, 0), MPoint(0, 0, 4));
  const TriMesh poking =
      tetrahedron(MPoint(1.0, 1.0, 1.2), MPoint(1.2, 1.0, 1.0), MPoint(1.0, 1.2, 1.0), MPoint(1.6, 1.6, 1.6));
  const TriMesh mesh = Joined({large, poking});
  const SurfaceIndex index(mesh.points, mesh.triangles);
  ASSERT_TRUE(index.Closed());
  EXPECT_EQ(index.CountCrossingPairs(), 3);
}

}  // namespace
