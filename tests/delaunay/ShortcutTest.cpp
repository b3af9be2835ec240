// The tetrahedralizer's shortcuts against the literal forms they stand for, on
// the same inputs: the face orientation of new records (OrientFaces against
// OrientFacesByPlanes) and the inside test of the walk (AcceptsPoint against
// IsInsideTetrahedron). Inputs are the records and seeds of whole
// tetrahedralizations of the shared seed sets (degenerate ones included), plus
// random records from needles to slivers at scales from 1e-3 to 1e5, and query
// points placed within rounding of the inside tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "SeedSets.h"
#include "delaunay/Delaunay.h"
#include "delaunay/Insertion.h"
#include "delaunay/Predicates.h"

namespace {

struct SeedSet {
  const char* name;
  List<Vec3d> points;
};

std::vector<SeedSet> SeedSets() {
  std::vector<SeedSet> sets;
  sets.push_back({"random, side 100", seeds::RandomCube(3000, 100.0, 12345)});
  sets.push_back({"random, side 1", seeds::RandomCube(1500, 1.0, 3)});
  sets.push_back({"random, side 0.2", seeds::RandomCube(600, 0.2, 9)});
  sets.push_back({"regular grid", seeds::Grid(6, 2.0)});
  sets.push_back({"fine regular grid", seeds::Grid(5, 0.5)});
  sets.push_back({"points on a sphere", seeds::Sphere(300, 10.0)});
  sets.push_back({"coplanar layers", seeds::Layers(80, 3, 20.0, 4.0, 11)});
  sets.push_back({"one plane", seeds::Layers(600, 1, 40.0, 4.0, 1)});
  return sets;
}

// Tetrahedron::ClearlyOutwardBelow for every point of `points`.
double OutwardBelow(const List<Vec3d>& points) {
  double largest = 0.0;
  Vec3d lo = points[0], hi = points[0];
  for (const Vec3d& p : points) {
    largest = std::max({largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    lo = Vec3d(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = Vec3d(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  }
  return Tetrahedron::ClearlyOutwardBelow(largest, Length(hi - lo));
}

// Orients `t` both ways, from its own table and from the default one with the
// corners in either order of the first two slots, and expects the same bits;
// also with the shared bound `outwardBelow` (that of all the points).
void ExpectSameOrientation(const Tetrahedron& t, const List<Vec3d>& points, double outwardBelow,
                           const std::string& where) {
  Tetrahedron asBuilt = Tetrahedron::WithCorners(t.vertices[0], t.vertices[1], t.vertices[2], t.vertices[3]);
  Tetrahedron swapped = Tetrahedron::WithCorners(t.vertices[1], t.vertices[0], t.vertices[2], t.vertices[3]);
  for (const Tetrahedron& start : {t, asBuilt, swapped}) {
    Tetrahedron fast = start, shared = start, literal = start;
    fast.OrientFaces(points);
    shared.OrientFaces(points, outwardBelow);
    literal.OrientFacesByPlanes(points);
    ASSERT_EQ(std::memcmp(&fast, &literal, sizeof(Tetrahedron)), 0) << where;
    ASSERT_EQ(std::memcmp(&shared, &literal, sizeof(Tetrahedron)), 0) << where << ", shared bound";
  }
}

TEST(Shortcuts, OrientFacesMatchesThePlaneTestsOnTetrahedralizations) {
  for (SeedSet& set : SeedSets()) {
    List<Tetrahedron> tets;
    ASSERT_TRUE(Tetrahedralize(set.points, tets));
    const double outwardBelow = OutwardBelow(set.points);
    int live = 0;
    for (int32_t r = 0; r < tets.num; ++r) {
      if (!tets[r].IsLive()) continue;
      ++live;
      ExpectSameOrientation(tets[r], set.points, outwardBelow,
                            std::string(set.name) + ", record " + std::to_string(r));
    }
    EXPECT_GT(live, 0) << set.name;
  }
}

TEST(Shortcuts, OrientFacesMatchesThePlaneTestsOnRandomShapes) {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> shape(0, 3);
  int outward = 0, reversed = 0;
  for (const double scale : {1e-3, 0.3, 1.0, 30.0, 1e3, 1e5}) {
    for (int trial = 0; trial < 4000; ++trial) {
      List<Vec3d> points;
      const Vec3d centre(unit(rng) * scale * 10, unit(rng) * scale * 10, unit(rng) * scale * 10);
      for (int k = 0; k < 4; ++k) points.Append(centre + Vec3d(unit(rng), unit(rng), unit(rng)) * scale);
      switch (shape(rng)) {
        case 0:  // sliver: the fourth corner just off the plane of the others
          points[3] = (points[0] + points[1] + points[2]) / 3.0 +
                      Cross(points[1] - points[0], points[2] - points[0]) * (1e-6 * unit(rng));
          break;
        case 1:  // needle: two corners almost together
          points[1] = points[0] + (points[1] - points[0]) * 1e-5;
          break;
        case 2:  // a tetrahedron whose centroid is close to 0.1 from a face
          points[3] = (points[0] + points[1] + points[2]) / 3.0 +
                      Normalized(Cross(points[1] - points[0], points[2] - points[0])) * (0.4 + 1e-15 * unit(rng));
          break;
        default:
          break;
      }
      Tetrahedron t = Tetrahedron::WithCorners(0, 1, 2, 3);
      if (trial % 5 == 0) t.ReverseFace(trial % 4);  // a table that is not the default
      ExpectSameOrientation(t, points, OutwardBelow(points),
                            "scale " + std::to_string(scale) + ", trial " + std::to_string(trial));
      Tetrahedron literal = Tetrahedron::WithCorners(0, 1, 2, 3);
      literal.OrientFacesByPlanes(points);
      ++(literal == Tetrahedron::WithCorners(0, 1, 2, 3) ? outward : reversed);
    }
  }
  // Both outcomes occur, so neither path is the only one tested.
  EXPECT_GT(outward, 1000);
  EXPECT_GT(reversed, 1000);
}

TEST(Shortcuts, AcceptsPointMatchesTheInsideTest) {
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  int accepted = 0, rejected = 0;
  for (SeedSet& set : SeedSets()) {
    List<Tetrahedron> tets;
    ASSERT_TRUE(Tetrahedralize(set.points, tets));
    for (int32_t r = 0; r < tets.num; ++r) {
      const Tetrahedron& t = tets[r];
      if (!t.IsLive()) continue;
      // Queries: the seeds near the record, its centroid, and points on each
      // face pushed out by about the inside tolerance.
      List<Vec3d> queries;
      for (const int32_t v : t.vertices) queries.Append(set.points[v]);
      queries.Append((set.points[t.vertices[0]] + set.points[t.vertices[1]] + set.points[t.vertices[2]] +
                      set.points[t.vertices[3]]) /
                     4.0);
      for (int f = 0; f < 4; ++f) {
        int32_t s[3];
        t.FaceVertices(f, s);
        const Vec3d a = set.points[s[0]], b = set.points[s[1]], c = set.points[s[2]];
        const Vec3d normal = Normalized(Cross(c - a, b - a));
        const Vec3d onFace = (a + b + c) / 3.0;
        for (const double beyond : {kInsideTolerance, kInsideTolerance * (1 + 1e-12), kInsideTolerance * 0.5, -1.0}) {
          queries.Append(onFace + normal * beyond);
        }
        queries.Append(onFace + normal * (kInsideTolerance * (1.0 + 1e-14 * unit(rng))));
      }
      for (const Vec3d& q : queries) {
        const bool literal = IsInsideTetrahedron(q, t, set.points);
        ++(literal ? accepted : rejected);
        for (int first = 0; first < 4; ++first) {
          ASSERT_EQ(AcceptsPoint(q, t, set.points, first), literal) << set.name << ", record " << r;
        }
      }
    }
  }
  EXPECT_GT(accepted, 1000);
  EXPECT_GT(rejected, 1000);
}

}  // namespace
