#include <gtest/gtest.h>

#include <vector>

#include "CapTestSupport.h"
#include "cap/PlanarTriangulation.h"

namespace {

using cap_test::ArenaTest;
using cap_test::ExpectConsistentStore;

class PlanarTriangulationTest : public ArenaTest {
 protected:
  // A 4 x 3 grid of points 0..11, row by row, x = 0..3, y = 0..2.
  void AddGrid(PlanarTriangulation& store) {
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 4; ++x) store.AppendPoint(Vec2f(static_cast<float>(x), static_cast<float>(y)));
    }
  }
  // The two counter-clockwise triangles of grid cell (x, y).
  void AddCell(PlanarTriangulation& store, int x, int y) {
    const int p = y * 4 + x;
    store.AddTriangle(p, p + 1, p + 5);
    store.AddTriangle(p, p + 5, p + 4);
  }
};

TEST_F(PlanarTriangulationTest, RecordsAreSharedAndLinkedBothWays) {
  PlanarTriangulation store;
  AddGrid(store);
  AddCell(store, 0, 0);
  AddCell(store, 1, 0);
  ExpectConsistentStore(store);
  // Two cells share side 1-5: five records per cell minus the shared one.
  EXPECT_EQ(store.edges.num, 9);
  const int shared = store.FindEdge(5, 1);
  ASSERT_GE(shared, 0);
  EXPECT_EQ(store.edges[shared].from, 1);  // created by slot 0, (0, 1, 5)
  EXPECT_EQ(store.edges[shared].left, 0);
  EXPECT_EQ(store.edges[shared].right, 3);  // slot 3 is (1, 6, 5)
  EXPECT_EQ(store.SharedEdge(0, 3), shared);
  EXPECT_EQ(store.SharedEdge(0, 2), -1);
  const int k = store.EdgeSlot(0, shared);
  EXPECT_EQ(k, 1);
  EXPECT_EQ(store.NeighbourAcross(0, k), 3);
  EXPECT_EQ(store.NeighbourAcross(3, store.EdgeSlot(3, shared)), 0);
  EXPECT_EQ(store.NeighbourAcross(0, 0), -1);  // side 0-1 is on the border
  EXPECT_EQ(store.OppositeVertex(0, k), 0);
  EXPECT_EQ(store.OppositeVertex(3, store.EdgeSlot(3, shared)), 6);
  EXPECT_EQ(store.EdgeSlot(0, store.FindEdge(6, 2)), -1);
  EXPECT_EQ(store.FindEdge(0, 11), -1);
}

TEST_F(PlanarTriangulationTest, DeletedSlotAndRecordsAreReusedByTheSameTriangle) {
  PlanarTriangulation store;
  AddGrid(store);
  AddCell(store, 0, 0);
  const PlanarTriangle before = store.triangles[1];
  const int records = store.edges.num;
  store.DeleteTriangle(1);
  EXPECT_FALSE(store.triangles[1].alive);
  EXPECT_EQ(store.NeighbourAcross(0, 1), -1);
  EXPECT_EQ(store.FindEdge(5, 4), EdgeRecordOf(before.e[1]));  // records without triangles are still found
  EXPECT_EQ(store.AddTriangle(0, 5, 4), 1);
  EXPECT_EQ(store.edges.num, records);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(store.triangles[1].e[k], before.e[k]);
  EXPECT_EQ(store.freeTriangles.num, 0);
  ExpectConsistentStore(store);
}

// Records handed to AddTriangle are only taken when they join the side's points:
// right, wrong (another side's, one not touching the triangle) or absent, the
// store comes out as with plain AddTriangle, also for a side whose record
// has no triangle left.
TEST_F(PlanarTriangulationTest, KnownRecordsGiveTheStoreOfThePlainLookup) {
  PlanarTriangulation plain;
  AddGrid(plain);
  AddCell(plain, 0, 0);
  AddCell(plain, 1, 0);
  plain.DeleteTriangle(1);  // (0, 5, 4): records 0-5, 5-4 and 4-0 keep no or one triangle
  const int r05 = plain.FindEdge(0, 5), r54 = plain.FindEdge(5, 4), r40 = plain.FindEdge(4, 0);
  const int r15 = plain.FindEdge(1, 5), r01 = plain.FindEdge(0, 1);
  ASSERT_TRUE(r05 >= 0 && r54 >= 0 && r40 >= 0 && r15 >= 0 && r01 >= 0);
  const struct {
    const char* name;
    int known[3];
  } cases[] = {
      {"right records", {r05, r54, r40}},
      {"none", {-1, -1, -1}},
      {"rotated", {r54, r40, r05}},
      {"records of other triangles", {r15, r01, r15}},
      {"mixed", {r05, r01, -1}},
  };
  // The slot freed above, then a triangle whose three sides are new records.
  PlanarTriangulation reference = plain;
  reference.AddTriangle(0, 5, 4);
  reference.AddTriangle(5, 10, 9);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlanarTriangulation store = plain;
    EXPECT_EQ(store.AddTriangle(0, 5, 4, c.known), 1);
    store.AddTriangle(5, 10, 9, c.known);
    EXPECT_TRUE(cap_test::SameStore(store, reference));
    ExpectConsistentStore(store);
  }
}

TEST_F(PlanarTriangulationTest, FreeSlotsAreTakenFromTheFrontWithTheLastMovedThere) {
  PlanarTriangulation store;
  AddGrid(store);
  for (int x = 0; x < 3; ++x) AddCell(store, x, 0);
  for (int x = 0; x < 2; ++x) AddCell(store, x, 1);  // slots 0..9
  store.DeleteTriangle(5);
  store.DeleteTriangle(7);
  store.DeleteTriangle(9);
  store.DeleteTriangle(9);  // already deleted: no second free entry
  EXPECT_EQ(store.freeTriangles.num, 3);
  std::vector<int> reused;
  reused.push_back(store.AddTriangle(2, 7, 6));
  reused.push_back(store.AddTriangle(4, 9, 8));
  reused.push_back(store.AddTriangle(5, 10, 9));
  EXPECT_EQ(reused, (std::vector<int>{5, 9, 7}));
  EXPECT_EQ(store.AddTriangle(6, 7, 11), 10);
  ExpectConsistentStore(store);
}

TEST_F(PlanarTriangulationTest, LocationPrefersTheLowerSlotAndSkipsFlatTriangles) {
  PlanarTriangulation store;
  AddGrid(store);
  store.AddTriangle(4, 5, 9);    // 0
  store.AddTriangle(6, 7, 11);   // 1
  store.AddTriangle(1, 2, 6);    // 2: shares side 1-6 with slot 4
  store.AddTriangle(0, 1, 2);    // 3: flat
  store.AddTriangle(1, 6, 5);    // 4
  EXPECT_EQ(store.LocateTriangle({1.5f, 0.5f}), 2);  // on side 1-6
  EXPECT_EQ(store.LocateTriangle({1.2f, 0.6f}), 4);
  EXPECT_EQ(store.LocateTriangle({1.5f, 0.0f}), 2);  // on the flat triangle and on slot 2's side
  EXPECT_EQ(store.LocateTriangle({2.0f, 2.0f}), -1);
  store.DeleteTriangle(2);
  EXPECT_EQ(store.LocateTriangle({1.5f, 0.5f}), 4);
}

TEST_F(PlanarTriangulationTest, EdgeUnderPointTakesTheClosestSideWithinTolerance) {
  PlanarTriangulation store;
  store.AppendPoint({0, 0});
  store.AppendPoint({10, 0});
  store.AppendPoint({5, 0.002f});
  store.AddTriangle(0, 1, 2);
  const int bottom = store.FindEdge(0, 1);
  const struct {
    const char* name;
    Vec2f p;
    int farPoints;
    float reach;
    int record;
  } cases[] = {
      {"inside, on no side", {5, 0.0015f}, 0, 0, -1},
      {"on the bottom, within 0.0001 of its length", {5, 0.0005f}, 0, 0, bottom},
      {"on both, closer to the upper left side", {2.5f, 0.0009f}, 0, 0, store.FindEdge(2, 0)},
      {"next to an end", {0.00001f, 0.0f}, 0, 0, -1},
      // Point 0 far: the bottom counts over its first 2 units from point 1 only,
      // with 0.0001 of that length as tolerance.
      {"far end, within the reach's tolerance", {9.5f, -0.0001f}, 1, 2, bottom},
      {"far end, beyond the reach's tolerance", {9, -0.0005f}, 1, 2, -1},
      {"far end, beyond the reach", {5, 0.0005f}, 1, 2, -1},
      {"both ends far", {5, 0.0005f}, 2, 100, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(store.EdgeUnderPoint(c.p, 0, c.farPoints, c.reach), c.record);
  }
}

TEST_F(PlanarTriangulationTest, VertexTrianglesFollowAdditionsAndDeletions) {
  PlanarTriangulation store;
  AddGrid(store);
  EXPECT_FALSE(store.BuildVertexTriangles());
  AddCell(store, 0, 0);
  AddCell(store, 1, 0);
  ASSERT_TRUE(store.BuildVertexTriangles());
  EXPECT_EQ(store.vertexTriangles.num, 12);
  EXPECT_EQ(cap_test::ToVector(store.vertexTriangles[5]), (std::vector<int>{0, 1, 3}));
  store.DeleteTriangle(0);
  EXPECT_EQ(cap_test::ToVector(store.vertexTriangles[5]), (std::vector<int>{3, 1}));
  EXPECT_EQ(store.AddTriangle(0, 1, 5), 0);
  EXPECT_EQ(cap_test::ToVector(store.vertexTriangles[5]), (std::vector<int>{3, 1, 0}));
  ExpectConsistentStore(store);
}

}  // namespace
