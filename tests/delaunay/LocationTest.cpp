#include <gtest/gtest.h>

#include "OneSeed.h"
#include "delaunay/Delaunay.h"
#include "delaunay/Insertion.h"
#include "delaunay/Predicates.h"

namespace {

// One seed at the origin: records 0..3 surround it, every face of the
// super-tetrahedron belongs to one of them.
struct OneSeed : ::testing::Test {
  List<Vec3d> points;
  List<Tetrahedron> tets;
  void SetUp() override {
    points.Append(Vec3d(0, 0, 0));
    ASSERT_TRUE(Tetrahedralize(points, tets));
  }
  // Record and face holding the hull face opposite super corner `corner`.
  void HullFace(int32_t corner, int32_t* record, int* face, Vec3d* centroid, Vec3d* normal) const {
    for (int32_t r = 0; r < tets.num; ++r) {
      for (int f = 0; f < 4; ++f) {
        int32_t s[3];
        tets[r].FaceVertices(f, s);
        if (tets[r].neighbours[f] >= 0 || s[0] == corner || s[1] == corner || s[2] == corner) continue;
        *record = r;
        *face = f;
        *centroid = (points[s[0]] + points[s[1]] + points[s[2]]) / 3.0;
        *normal = Normalized(Cross(points[s[2]] - points[s[0]], points[s[1]] - points[s[0]]));
        return;
      }
    }
    FAIL() << "no hull face";
  }
};

TEST_F(OneSeed, PointsOnSharedFacesGoToTheFirstRecordReached) {
  // The seed itself is a corner of all four records.
  for (int32_t start = 0; start < 4; ++start) EXPECT_EQ(LocateTetrahedron(points[0], start, points, tets), start);
  // A point on the face shared by records 1 and 2 (the segment from the seed to a
  // super corner they share) belongs to whichever the walk reaches first.
  int32_t shared[3];
  tets[1].FaceVertices(tets[1].FindSharedFace(tets[2], true), shared);
  const Vec3d onFace = (points[shared[0]] + points[shared[1]] + points[shared[2]]) / 3.0;
  EXPECT_EQ(LocateTetrahedron(onFace, 1, points, tets), 1);
  EXPECT_EQ(LocateTetrahedron(onFace, 2, points, tets), 2);
}

TEST_F(OneSeed, HullToleranceAndRange) {
  int32_t record = -1;
  int face = -1;
  Vec3d centroid, normal;
  HullFace(points.num - 1, &record, &face, &centroid, &normal);
  EXPECT_EQ(LocateTetrahedron(centroid + normal * 0.00005, 0, points, tets), record);
  EXPECT_EQ(LocateTetrahedron(centroid + normal * 0.001, 0, points, tets), -1);
  EXPECT_EQ(LocateTetrahedron(points[0], -1, points, tets), -1);
  EXPECT_EQ(LocateTetrahedron(points[0], tets.num, points, tets), -1);
}

TEST_F(OneSeed, WalkContinuesPastDeadRecords) {
  // A point deep inside record 2; record 0 becomes a hole.
  const Tetrahedron& t = tets[2];
  const Vec3d inside =
      (points[t.vertices[0]] + points[t.vertices[1]] + points[t.vertices[2]] + points[t.vertices[3]]) / 4.0;
  Detach(tets, 0);
  EXPECT_EQ(LocateTetrahedron(inside, 0, points, tets), 2);
  VisitMarks marks;  // reused marks give the same answers
  for (int k = 0; k < 3; ++k) EXPECT_EQ(LocateTetrahedron(inside, 0, points, tets, &marks), 2);
}

TEST(Split, RecordsLinksAndGrowth) {
  struct Case {
    const char* name;
    int32_t granularity;
    int32_t expectedSize;  // capacity after splitting the only record
  };
  const Case cases[] = {{"room already there", 16, 16}, {"grows to a multiple", 3, 6}, {"exact fit", 4, 4}};
  for (const Case& c : cases) {
    List<Vec3d> points;
    points.Append(Vec3d(0.1, 0.2, -0.1));
    const int32_t p = 0;
    List<Tetrahedron> tets;
    BuildSuperTetrahedron(Vec3f(0, 0, 0), 1.0f, tets.Alloc(), points);
    tets[0].OrientFaces(points);
    tets.SetGranularity(c.granularity);
    int32_t out[4];
    SplitTetrahedron(p, 0, tets, points, out);
    EXPECT_EQ(tets.size, c.expectedSize) << c.name;
    EXPECT_EQ(tets.num, 4) << c.name;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(out[k], k) << c.name;
      const Tetrahedron& t = tets[out[k]];
      EXPECT_TRUE(t.IsLive());
      EXPECT_EQ(t.vertices[3], p);
      EXPECT_EQ(t.neighbours[0], -1) << "hull face keeps no neighbour";
      for (int j = 0; j < 4; ++j) {
        if (j == k) continue;
        const int f = t.FindSharedFace(tets[out[j]], true);
        ASSERT_GE(f, 0) << c.name;
        EXPECT_EQ(t.neighbours[f], out[j]) << c.name;
      }
    }
    const TetrahedralizationCheck check = CheckTetrahedralization(points, 1, tets, false);
    EXPECT_EQ(check.brokenLinks, 0) << c.name;
  }
}

}  // namespace

namespace {

// A seed accepted just outside one face of its tetrahedron, next to an edge and
// exactly in the plane of the other face at that edge, splits into a flat record
// (never reoriented) beside an inverted sliver that OrientFaces turns only
// partly: their shared face is listed in the same cyclic order by both. The new
// records must still be linked to each other.
TEST(Split, JustOutsideAFaceKeepsTheNewRecordsLinked) {
  List<Vec3d> points;
  List<Tetrahedron> tets;
  ASSERT_TRUE(InsertOneSeedInLargeSuperTetrahedron(points, tets));
  const Tetrahedron t = tets[1];
  // Faces f and g of record 1 meet at an edge from the seed to a super corner.
  int f = -1, g = -1;
  int32_t sf[3] = {-1, -1, -1}, sg[3] = {-1, -1, -1}, edge[2] = {-1, -1};
  for (int a = 0; a < 4 && g < 0; ++a) {
    for (int b = a + 1; b < 4 && g < 0; ++b) {
      t.FaceVertices(a, sf);
      t.FaceVertices(b, sg);
      int n = 0;
      for (const int32_t v : sf) {
        if ((v == sg[0] || v == sg[1] || v == sg[2]) && n < 2) edge[n++] = v;
      }
      if (n == 2 && (edge[0] == 0 || edge[1] == 0)) f = a, g = b;
    }
  }
  ASSERT_GE(g, 0);
  int32_t third = -1;  // corner of face g off the edge
  for (const int32_t v : sg) {
    if (v != edge[0] && v != edge[1]) third = v;
  }
  // Step from the middle of the edge, within the plane of face g, away from its
  // third corner: out of the tetrahedron across face f, by 0.00008.
  const Vec3d e0 = points[edge[0]], e1 = points[edge[1]];
  const Vec3d along = Normalized(e1 - e0);
  Vec3d away = e0 - points[third];
  away = Normalized(away - along * Dot(away, along));
  const Vec3d middle = e0 + (e1 - e0) * 0.5;
  const double beyondF = FacePlaneDistance(points[sf[0]], points[sf[1]], points[sf[2]], middle + away);
  points.Append(middle + away * (0.00008 / beyondF));
  const int32_t p = points.num - 1;
  ASSERT_TRUE(IsInsideTetrahedron(points[p], t, points));

  int32_t out[4];
  SplitTetrahedron(p, 1, tets, points, out);
  ASSERT_TRUE(tets[out[g]].IsFlat(points));
  ASSERT_FALSE(tets[out[f]].IsFlat(points));
  int reversed = 0;
  for (int k = 0; k < 4; ++k) reversed += tets[out[f]].faces[k][0] != Tetrahedron().faces[k][0] ? 1 : 0;
  ASSERT_TRUE(reversed > 0 && reversed < 4) << "the sliver should be turned only partly";
  for (int k = 0; k < 4; ++k) {
    const Tetrahedron& r = tets[out[k]];
    for (int j = 0; j < 4; ++j) {
      if (j == k) continue;
      int32_t shared[3], n = 0;
      for (const int32_t v : r.vertices) {
        const int32_t* w = tets[out[j]].vertices;
        if (v == w[0] || v == w[1] || v == w[2] || v == w[3]) shared[n++] = v;
      }
      ASSERT_EQ(n, 3);
      EXPECT_EQ(r.neighbours[r.FindFace(shared)], out[j]) << k << " to " << j;
    }
  }
}

}  // namespace
