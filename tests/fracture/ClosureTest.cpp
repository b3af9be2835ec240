// Closedness by index from the edges listed at each point, against one sort of
// every directed edge: the same answer on closed meshes and on each way a mesh
// can fail to be closed, and by position where points repeat.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "TestMeshes.h"
#include "fracture/Closure.h"

namespace {

using fracture_test::TriMesh;

// One row of the table below: a change made in place to a copy of a closed mesh, and whether the
// result still counts as closed. The generator is passed in so that the triangle hit can differ
// from trial to trial.
struct Damage {
  const char* name;
  void (*apply)(TriMesh&, std::mt19937&);
  bool closedAfter;
};

// Both bounds of the distribution are inclusive, hence the minus one. The mesh needs at least one
// triangle, or the range would be empty.
int32_t RandomTriangle(const TriMesh& mesh, std::mt19937& random) {
  return std::uniform_int_distribution<int32_t>(0, static_cast<int32_t>(mesh.triangles.length() / 3) - 1)(random);
}

const Damage kDamages[] = {
    {"none", [](TriMesh&, std::mt19937&) {}, true},
    {"a triangle turned over",
     [](TriMesh& m, std::mt19937& r) {
       // Swapping two corners reverses all three directed edges: (a, b, c) runs a-b, b-c, c-a, but
       // (a, c, b) runs a-c, c-b, b-a, the same way as its neighbours.
       const unsigned t = 3u * static_cast<unsigned>(RandomTriangle(m, r));
       std::swap(m.triangles[t + 1], m.triangles[t + 2]);
     },
     false},
    {"a triangle removed",
     [](TriMesh& m, std::mt19937& r) {
       const unsigned t = 3u * static_cast<unsigned>(RandomTriangle(m, r));
       const unsigned last = m.triangles.length() - 3;
       // The last triangle fills the gap before the list is cut. If the last one was picked, it is
       // copied onto itself and still goes.
       for (unsigned k = 0; k < 3; ++k) m.triangles[t + k] = m.triangles[last + k];
       m.triangles.setLength(last);
     },
     false},
    {"a triangle doubled",
     [](TriMesh& m, std::mt19937& r) {
       const unsigned t = 3u * static_cast<unsigned>(RandomTriangle(m, r));
       for (unsigned k = 0; k < 3; ++k) m.triangles.append(m.triangles[t + k]);
     },
     false},
    {"a corner repeated",
     [](TriMesh& m, std::mt19937& r) {
       const unsigned t = 3u * static_cast<unsigned>(RandomTriangle(m, r));
       m.triangles[t + 1] = m.triangles[t];
     },
     false},
    {"a corner out of range",
     [](TriMesh& m, std::mt19937& r) {
       // The point count is one past the last valid index, the smallest that is out of range.
       m.triangles[3u * static_cast<unsigned>(RandomTriangle(m, r)) + 2] = static_cast<int>(m.points.length());
     },
     false},
    {"a negative corner",
     [](TriMesh& m, std::mt19937& r) { m.triangles[3u * static_cast<unsigned>(RandomTriangle(m, r))] = -1; },
     false},
    {"a second copy of the mesh beside it",
     [](TriMesh& m, std::mt19937&) {
       // Taken before appending, as the length grows. With 8 points, corner 3 becomes 11 in the
       // copy, so the two share no index.
       const int offset = static_cast<int>(m.points.length());
       for (unsigned i = 0; i < static_cast<unsigned>(offset); ++i) m.points.append(m.points[i]);
       const unsigned count = m.triangles.length();
       for (unsigned i = 0; i < count; ++i) m.triangles.append(m.triangles[i] + offset);
     },
     true},
    {"two sheets sharing the mesh's edges",
     [](TriMesh& m, std::mt19937&) {
       // Every edge still has its reverse, but each now runs twice, so balance alone must not pass
       // as closed.
       const unsigned count = m.triangles.length();
       for (unsigned i = 0; i < count; ++i) m.triangles.append(m.triangles[i]);
     },
     false},
};

TEST(Closure, EdgeListsPerPointAgreeWithTheSortedEdges) {
  const std::pair<const char*, TriMesh> meshes[] = {
      {"box", fracture_test::Box(MPoint(0, 0, 0), MPoint(2, 1, 3))},
      {"sphere", fracture_test::Icosphere(MPoint(0, 0, 0), 1.0, 3)},
      {"torus", fracture_test::Torus(3.0, 1.0, 24, 12)},
      {"L prism", fracture_test::LPrism(2.0)},
  };
  // One fixed-seed generator serves all trials in turn, so adding or reordering rows changes the
  // triangles picked later.
  std::mt19937 random(17);
  for (const auto& [meshName, mesh] : meshes) {
    for (const Damage& damage : kDamages) {
      for (int trial = 0; trial < 5; ++trial) {
        SCOPED_TRACE(std::string(meshName) + ", " + damage.name + ", trial " + std::to_string(trial));
        TriMesh damaged = mesh;
        damage.apply(damaged, random);
        const bool closed = ClosedByIndex(damaged.triangles, damaged.points.length());
        EXPECT_EQ(closed, ClosedByIndexBySorting(damaged.triangles, damaged.points.length()));
        // Catches a mistake that both methods share, which the comparison above cannot.
        EXPECT_EQ(closed, damage.closedAfter);
      }
    }
  }
  EXPECT_FALSE(ClosedByIndex(MIntArray(), 0)) << "no triangles";
}

TEST(Closure, PointsAtOnePlaceCountAsOne) {
  // The box with every triangle given corners of its own: open by index, closed by position.
  const TriMesh box = fracture_test::Box(MPoint(0, 0, 0), MPoint(1, 1, 1));
  MPointArray points;
  MIntArray triangles;
  // Corner i gets point i, so triangles (0, 1, 2) and (3, 4, 5) share no index even where they
  // touch.
  for (unsigned i = 0; i < box.triangles.length(); ++i) {
    points.append(box.points[static_cast<unsigned>(box.triangles[i])]);
    triangles.append(static_cast<int>(i));
  }
  EXPECT_FALSE(ClosedByIndex(triangles, points.length()));
  EXPECT_TRUE(ClosedByPosition(points, triangles));
  std::swap(triangles[1], triangles[2]);
  EXPECT_FALSE(ClosedByPosition(points, triangles)) << "a triangle turned over";
}

}  // namespace
