/*
 * Checks the tetrahedron record on hand-placed corners and on random ids: its default state, face
 * lookup, orientation and neighbour links. A record names its corners by id, and its face table
 * holds slots into those corners, so each lookup goes from slot to id before comparing. Order
 * matters in the geometric tests: OrientFaces must run first, because only then do two records on
 * either side of a common face list it in opposite cyclic order, which is what FindSharedFace is
 * asked for before links are set. The lookup tests need no coordinates at all.
 */
#include <gtest/gtest.h>

#include <random>

#include "delaunay/Tetrahedron.h"

namespace {

// Points 0..3: the corner tetrahedron scaled by 10, whose default face table is
// outward; point 4 mirrors point 3 below the base.
List<Vec3d> CornerPoints(double scale = 10.0) {
  List<Vec3d> p;
  p.Append(Vec3d(0, 0, 0));
  p.Append(Vec3d(scale, 0, 0));
  p.Append(Vec3d(0, scale, 0));
  p.Append(Vec3d(0, 0, scale));
  p.Append(Vec3d(0, 0, -scale));
  return p;
}

TEST(Tetrahedron, GrownRecordsAreDeadDefaultRecords) {
  List<Tetrahedron> list;
  list.SetNum(3);
  for (const Tetrahedron& t : list) {
    EXPECT_FALSE(t.IsLive());
    EXPECT_EQ(t, Tetrahedron());
  }
  const Tetrahedron t;
  // Each row leaves out one slot, and that slot is the corner opposite the face: 3, 2, 0 and 1 for
  // faces 0 to 3.
  const int32_t table[4][3] = {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}};
  for (int f = 0; f < 4; ++f) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(t.faces[f][k], table[f][k]);
    EXPECT_EQ(t.neighbours[f], -1);
  }
  // One corner of -1 is enough to make a record dead, even with three valid ids.
  EXPECT_FALSE(Tetrahedron::WithCorners(0, 1, 2, -1).IsLive());
  EXPECT_TRUE(Tetrahedron::WithCorners(0, 1, 2, 3).IsLive());
}

TEST(Tetrahedron, OppositeVertexByFaceMask) {
  Tetrahedron t = Tetrahedron::WithCorners(10, 11, 12, 13);
  EXPECT_EQ(t.OppositeVertex(0), 13);
  EXPECT_EQ(t.OppositeVertex(1), 12);
  EXPECT_EQ(t.OppositeVertex(2), 10);
  EXPECT_EQ(t.OppositeVertex(3), 11);
  // Reversing changes the order of the slots but not which ones are present, so the opposite
  // corner must stay 12.
  t.ReverseFace(1);
  EXPECT_EQ(t.OppositeVertex(1), 12);
  t.faces[2][0] = 3;  // slots 3, 3, 2: not a face
  EXPECT_EQ(t.OppositeVertex(2), -1);
}

TEST(Tetrahedron, FindFaceAndCyclicOrder) {
  const Tetrahedron t = Tetrahedron::WithCorners(10, 11, 12, 13);
  struct Case {
    const char* name;
    int32_t a, b, c;
    int face;
  };
  // Face 2 holds slots 1, 3, 2, here ids 11, 13, 12, so the query 13, 12, 11 finds it from another
  // starting corner. The repeated id names only two corners, and no face of four distinct corners
  // fits within two.
  const Case cases[] = {
      {"face 0 in order", 10, 11, 12, 0}, {"face 0 shuffled", 12, 10, 11, 0}, {"face 2", 13, 12, 11, 2},
      {"face 3", 10, 12, 13, 3},          {"not a face", 10, 11, 99, -1},   {"repeated id", 10, 10, 11, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(t.FindFace(c.a, c.b, c.c), c.face) << c.name;

  // Rotations keep the cyclic order; exchanging two entries reverses it.
  const int32_t x[3] = {1, 2, 3};
  const int32_t same[3][3] = {{1, 2, 3}, {2, 3, 1}, {3, 1, 2}};
  const int32_t other[4][3] = {{1, 3, 2}, {3, 2, 1}, {2, 1, 3}, {4, 5, 6}};
  for (const auto& y : same) EXPECT_TRUE(SameCyclicOrder(x, y));
  for (const auto& y : other) EXPECT_FALSE(SameCyclicOrder(x, y));
}

// The lookups compare corner ids as one vector and read slot masks; on records
// with repeated ids and corrupted face tables they must still answer as the
// literal face-by-face comparison of ids does. (FindSharedFace skips faces of
// `other` with a corner that is not one of this record's four distinct corners,
// which is literal only while this record's own table is sound.)
TEST(Tetrahedron, LookupsAgreeWithTheLiteralIdComparison) {
  const auto contains = [](int32_t id, int32_t a, int32_t b, int32_t c) { return id == a || id == b || id == c; };
  // Every corner of the face must be among the three ids, but not the other way round: with
  // repeated corners, a face with ids 5, 5, 2 matches the query 5, 2, 6. The lowest matching face
  // wins.
  const auto literalFind = [&](const Tetrahedron& t, int32_t a, int32_t b, int32_t c) {
    for (int f = 0; f < 4; ++f) {
      int32_t s[3];
      t.FaceVertices(f, s);
      if (contains(s[0], a, b, c) && contains(s[1], a, b, c) && contains(s[2], a, b, c)) return f;
    }
    return -1;
  };
  // Walks the faces of `other` but returns the face index in `t`. A face with the right corners
  // and the wrong winding does not end the search; the next face of `other` is tried.
  const auto literalShared = [&](const Tetrahedron& t, const Tetrahedron& other, bool opposite) {
    for (int b = 0; b < 4; ++b) {
      int32_t q[3], w[3];
      other.FaceVertices(b, q);
      const int e = literalFind(t, q[0], q[1], q[2]);
      if (e < 0) continue;
      t.FaceVertices(e, w);
      if (SameCyclicOrder(q, w) != opposite) return e;
    }
    return -1;
  };
  std::mt19937 rng(3);
  // Seven ids for four corners leave about 65% of the records with a repeated id (1 - 840/2401),
  // and make random queries hit faces often enough to matter.
  std::uniform_int_distribution<int32_t> id(0, 6), slot(0, 3), coin(0, 3);
  const auto randomRecord = [&](bool corrupt) {
    Tetrahedron t = Tetrahedron::WithCorners(id(rng), id(rng), id(rng), id(rng));
    for (auto& face : t.faces) {
      if (corrupt && coin(rng) == 0) {
        // Three independent slots may coincide, giving a face that names fewer than three corners.
        for (int32_t& s : face) s = slot(rng);
      } else if (coin(rng) < 2) {
        std::swap(face[0], face[2]);
      }
    }
    return t;
  };
  for (int trial = 0; trial < 20000; ++trial) {
    const Tetrahedron corrupted = randomRecord(true), sound = randomRecord(false), other = randomRecord(true);
    const int32_t a = id(rng), b = id(rng), c = id(rng);
    ASSERT_EQ(corrupted.FindFace(a, b, c), literalFind(corrupted, a, b, c)) << "trial " << trial;
    ASSERT_EQ(sound.FindFace(a, b, c), literalFind(sound, a, b, c)) << "trial " << trial;
    for (const bool opposite : {true, false}) {
      ASSERT_EQ(sound.FindSharedFace(other, opposite), literalShared(sound, other, opposite)) << "trial " << trial;
      // A record compared with itself is sure to have common faces, while two random records may
      // have none.
      ASSERT_EQ(sound.FindSharedFace(sound, opposite), literalShared(sound, sound, opposite)) << "trial " << trial;
    }
  }
}

TEST(Tetrahedron, OrientFaces) {
  const List<Vec3d> points = CornerPoints();
  Tetrahedron outward = Tetrahedron::WithCorners(0, 1, 2, 3);
  outward.OrientFaces(points);
  EXPECT_EQ(outward, Tetrahedron::WithCorners(0, 1, 2, 3));

  // Exchanging two corners mirrors the record, so all four default faces point inward and each
  // must be reversed by swapping its first and last slots.
  Tetrahedron inward = Tetrahedron::WithCorners(0, 2, 1, 3);
  inward.OrientFaces(points);
  for (int f = 0; f < 4; ++f) {
    EXPECT_EQ(inward.faces[f][0], Tetrahedron().faces[f][2]) << f;
    EXPECT_EQ(inward.faces[f][2], Tetrahedron().faces[f][0]) << f;
  }

  // Faces within 0.1 of the centroid stay as they are, even inward; so does a
  // flat record.
  const List<Vec3d> small = CornerPoints(0.3);
  // With scale 0.3 the centroid is (0.075, 0.075, 0.075): 0.075 from the three axis-aligned faces
  // and about 0.043 from the slanted one, all under 0.1.
  Tetrahedron smallInward = Tetrahedron::WithCorners(0, 2, 1, 3);
  smallInward.OrientFaces(small);
  EXPECT_EQ(smallInward, Tetrahedron::WithCorners(0, 2, 1, 3));
  List<Vec3d> flatPoints = CornerPoints();
  flatPoints[3] = Vec3d(3, 3, 0);
  Tetrahedron flat = Tetrahedron::WithCorners(0, 2, 1, 3);
  EXPECT_TRUE(flat.IsFlat(flatPoints));
  flat.OrientFaces(flatPoints);
  EXPECT_EQ(flat, Tetrahedron::WithCorners(0, 2, 1, 3));
}

TEST(Tetrahedron, FindSharedFaceRespectsOrientation) {
  const List<Vec3d> points = CornerPoints();
  Tetrahedron above = Tetrahedron::WithCorners(0, 1, 2, 3);
  Tetrahedron below = Tetrahedron::WithCorners(0, 1, 2, 4);
  above.OrientFaces(points);
  below.OrientFaces(points);
  const int mine = above.FindSharedFace(below, true);
  ASSERT_GE(mine, 0);
  EXPECT_EQ(above.OppositeVertex(mine), 3);
  EXPECT_EQ(below.OppositeVertex(below.FindSharedFace(above, true)), 4);
  EXPECT_EQ(above.FindSharedFace(below, false), -1);
  // A copy shares every face with the same orientation.
  EXPECT_EQ(above.FindSharedFace(above, false), 0);
  EXPECT_EQ(above.FindSharedFace(above, true), -1);
}

TEST(Tetrahedron, DetachAndLinkBack) {
  const List<Vec3d> points = CornerPoints();
  List<Tetrahedron> list;
  list.Append(Tetrahedron::WithCorners(0, 1, 2, 3));
  list.Append(Tetrahedron::WithCorners(0, 1, 2, 4));
  list.Append(Tetrahedron::WithCorners(0, 1, 2, 4));  // same corners, but dead below
  // Without this, records 0 and 1 would both list their common face as 0, 1, 2, and the search for
  // opposite order would return -1, unusable as an index below.
  for (Tetrahedron& t : list) t.OrientFaces(points);
  const int f0 = list[0].FindSharedFace(list[1], true);
  const int f1 = list[1].FindSharedFace(list[0], true);
  // Only one side of the link is set by hand; LinkBack has to find the matching face of record 1
  // and write the other side.
  list[0].neighbours[f0] = 1;
  LinkBack(list, 0, f0);
  EXPECT_EQ(list[1].neighbours[f1], 0);

  Detach(list, 0);
  EXPECT_EQ(list[0], Tetrahedron());
  EXPECT_EQ(list[1].neighbours[f1], -1);

  // Neighbours that are dead are not touched, and LinkBack to them does nothing.
  list[2].ResetToDefault();
  list[1].neighbours[f1] = 2;
  // Taken after the link to the dead record is set, so the later comparison covers both LinkBack
  // and the second Detach.
  const Tetrahedron before = list[1];
  LinkBack(list, 1, f1);
  EXPECT_EQ(list[2], Tetrahedron());
  list[0] = Tetrahedron::WithCorners(0, 1, 2, 3);
  list[0].neighbours[0] = 2;
  Detach(list, 0);
  EXPECT_EQ(list[1], before);
  EXPECT_EQ(list[2], Tetrahedron());
}

}  // namespace
