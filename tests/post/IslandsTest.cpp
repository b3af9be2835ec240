// Island split: shells apart, touching at a point or along an edge, and one
// connected shell, each split into closed islands that cover the input.
#include <gtest/gtest.h>

#include <set>

#include "PostMeshes.h"
#include "post/Islands.h"

namespace {

using post::OwnedMesh;
using post_test::Concatenate;
using post_test::MakeBox;

// Merges points of b that coincide with points of a, as a welded fragment has them.
OwnedMesh WeldedConcatenate(const OwnedMesh& a, const OwnedMesh& b) {
  OwnedMesh joined = Concatenate(a, b);
  std::vector<int> map(joined.points.size());
  // Each point maps to the lowest index with exactly equal coordinates, and map[j] is already
  // final because j < i. If points 6 and 8 are both (1, 1, 1), a triangle corner 8 becomes 6. The
  // duplicates stay in the point list, no longer used by a triangle.
  for (size_t i = 0; i < joined.points.size(); ++i) {
    map[i] = static_cast<int>(i);
    for (size_t j = 0; j < i; ++j) {
      if (joined.points[j] == joined.points[i]) {
        map[i] = map[j];
        break;
      }
    }
  }
  for (auto& t : joined.triangles) {
    for (int& index : t) index = map[static_cast<size_t>(index)];
  }
  return joined;
}

struct IslandCase {
  const char* name;
  OwnedMesh mesh;
  int islands;
};

// The counts follow shared edges, not contact or containment. In the edge case the welded edge
// from (1,1,0) to (1,1,1) borders two triangles of each box, so joining all triangles at an edge
// would give 1 instead of 2. The inner box shares no point with the outer one and counts on its
// own.
std::vector<IslandCase> Cases() {
  const OwnedMesh unit = MakeBox({0, 0, 0}, {1, 1, 1});
  return {
      {"one box", MakeBox({0, 0, 0}, {1, 1, 1}, 3), 1},
      {"two boxes apart", Concatenate(unit, MakeBox({2, 0, 0}, {3, 1, 1}, 2)), 2},
      {"touching at a corner", WeldedConcatenate(unit, MakeBox({1, 1, 1}, {2, 2, 2})), 2},
      {"touching along an edge", WeldedConcatenate(unit, MakeBox({1, 1, 0}, {2, 2, 1})), 2},
      {"three boxes, the second inside the first",
       Concatenate(Concatenate(MakeBox({0, 0, 0}, {4, 4, 4}), MakeBox({1, 1, 1}, {2, 2, 2})),
                   MakeBox({5, 0, 0}, {6, 1, 1})),
       3},
  };
}

TEST(IslandsTest, SplitsShellsIntoClosedIslandsCoveringTheInput) {
  for (const IslandCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    int count = 0;
    const std::vector<int> labels = post::LabelIslands(c.mesh.View(), &count);
    ASSERT_EQ(count, c.islands);
    // Must hold before labels is indexed, here at 0 and later by source triangle.
    ASSERT_EQ(labels.size(), c.mesh.triangles.size());
    EXPECT_EQ(labels[0], 0);

    const std::vector<post::Island> islands = post::SplitIslands(c.mesh.View());
    ASSERT_EQ(static_cast<int>(islands.size()), c.islands);
    // Each insert must be new and the final size must equal the triangle count: together they put
    // every input triangle in exactly one island.
    std::set<int> covered;
    for (size_t k = 0; k < islands.size(); ++k) {
      const post::Island& island = islands[k];
      // Asked of each island, not of the input: with an edge welded, the input has both directions
      // of that edge twice, which IsClosed rejects.
      EXPECT_TRUE(post_test::IsClosed(island.mesh.View())) << "island " << k;
      ASSERT_EQ(island.sourceTriangles.size(), island.mesh.triangles.size());
      // Numbered by lowest triangle, triangles in input order.
      if (k > 0) {
        EXPECT_GT(island.sourceTriangles[0], islands[k - 1].sourceTriangles[0]);
      }
      // An island may hold only points its triangles use, so welded duplicates and other islands'
      // points must be left behind.
      std::vector<bool> used(island.mesh.points.size(), false);
      for (size_t t = 0; t < island.mesh.triangles.size(); ++t) {
        const int source = island.sourceTriangles[t];
        EXPECT_EQ(labels[static_cast<size_t>(source)], static_cast<int>(k));
        EXPECT_TRUE(covered.insert(source).second) << "triangle in two islands";
        for (int c3 = 0; c3 < 3; ++c3) {
          const int local = island.mesh.triangles[t][static_cast<size_t>(c3)];
          used[static_cast<size_t>(local)] = true;
          // Compared corner by corner, so the split must keep each triangle's winding and starting
          // corner.
          EXPECT_EQ(island.mesh.points[static_cast<size_t>(local)],
                    c.mesh.points[static_cast<size_t>(c.mesh.triangles[static_cast<size_t>(source)][static_cast<size_t>(c3)])]);
        }
      }
      for (size_t p = 0; p < used.size(); ++p) EXPECT_TRUE(used[p]) << "unused point " << p;
    }
    EXPECT_EQ(covered.size(), c.mesh.triangles.size());
  }
}

// Exact equality can be asked because MakeBox numbers its points by first use and leaves none
// unused: keeping the input order or renumbering by first use gives the same list.
TEST(IslandsTest, ConnectedMeshIsOneIslandEqualToTheInput) {
  const OwnedMesh box = MakeBox({0, 0, 0}, {1, 2, 3}, 2);
  const std::vector<post::Island> islands = post::SplitIslands(box.View());
  ASSERT_EQ(islands.size(), 1u);
  EXPECT_EQ(islands[0].mesh.triangles, box.triangles);
  EXPECT_EQ(islands[0].mesh.points, box.points);
}

TEST(IslandsTest, EmptyMeshHasNoIsland) {
  // Starts at -1 so that reading 0 afterwards proves the call wrote it.
  int count = -1;
  EXPECT_TRUE(post::LabelIslands(OwnedMesh{}.View(), &count).empty());
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(post::SplitIslands(OwnedMesh{}.View()).empty());
}

}  // namespace
