// Welding, closedness, volume, centroid and shell orientation of the tool's meshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Fixtures.h"
#include "app/MeshModel.h"

namespace {

using app::TriangleMesh;
using app_test::MakeBox;

// Checks mesh functions on small meshes whose right answers can be worked out by hand. Many are
// boxes from MakeBox, spoiled by dropping, reversing or repeating a triangle; Flipped and Joined
// turn them into cavities, cores and neighbours. Table tests add the case name to their
// expectations, so a failure says which row it came from. Bad edges are checked against a second
// implementation instead of fixed numbers. In joined meshes the order of the parts matters, since
// expected solids and shells are listed by position.
TEST(MeshModel, WeldMergesEqualPositionsAndDropsCollapsedTriangles) {
  // Two triangles sharing an edge, with the shared points duplicated (one as -0),
  // a triangle that collapses onto an edge, and an unused point.
  TriangleMesh mesh;
  // Point 3 repeats point 1, and point 4 repeats point 2 because -0.0 == 0.0 although their bits
  // differ. Four distinct points stay in use: 0, 1, 2 and 5.
  mesh.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {-0.0, 1, 0}, {1, 1, 0}, {7, 7, 7}};
  // After merging, the second triangle reads {1, 5, 2} and the third {1, 1, 2}, which collapses
  // and goes. The points left are numbered without gaps, so old point 5 becomes 3 and the second
  // triangle ends as {1, 3, 2}.
  mesh.triangles = {{0, 1, 2}, {3, 5, 4}, {1, 3, 2}};
  std::vector<uint8_t> flags = {0, 1, 0};
  EXPECT_EQ(app::WeldByPosition(mesh, &flags), 1);
  ASSERT_EQ(mesh.points.size(), 4u);
  ASSERT_EQ(mesh.triangles.size(), 2u);
  EXPECT_EQ(mesh.triangles[0], (std::array<int, 3>{0, 1, 2}));
  EXPECT_EQ(mesh.triangles[1], (std::array<int, 3>{1, 3, 2}));
  EXPECT_EQ(flags, (std::vector<uint8_t>{0, 1}));
}

TEST(MeshModel, ClosednessTable) {
  struct Case {
    const char* name;
    TriangleMesh mesh;
    bool closed;
  };
  TriangleMesh missing = MakeBox({0, 0, 0}, {1, 1, 1});
  missing.triangles.pop_back();
  TriangleMesh flipped = MakeBox({0, 0, 0}, {1, 1, 1});
  // Every edge still has two triangles, but this one's three edges now run the same way as in its
  // neighbours, which only a check on direction notices.
  std::swap(flipped.triangles[0][1], flipped.triangles[0][2]);
  TriangleMesh doubled = MakeBox({0, 0, 0}, {1, 1, 1});
  doubled.triangles.push_back(doubled.triangles[0]);
  TriangleMesh twoBoxes = MakeBox({0, 0, 0}, {1, 1, 1});
  const TriangleMesh other = MakeBox({3, 0, 0}, {4, 1, 1});
  // A box has eight points, so the second box's indices move up by 8 to match its points, appended
  // next.
  for (auto t : other.triangles) twoBoxes.triangles.push_back({t[0] + 8, t[1] + 8, t[2] + 8});
  twoBoxes.points.insert(twoBoxes.points.end(), other.points.begin(), other.points.end());
  const Case cases[] = {
      {"box", MakeBox({0, 0, 0}, {1, 1, 1}), true},
      {"one triangle missing", missing, false},
      {"one triangle flipped", flipped, false},
      {"one triangle twice", doubled, false},
      {"two separate closed boxes", twoBoxes, true},
      {"empty", TriangleMesh{}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(app::IsClosed(c.mesh), c.closed) << c.name;
}

// The count from the edges leaving each point against the reference that sorts
// every directed edge, on the table's kinds of fault and on random triangles over
// a few points (repeated, reversed, degenerate and fanned edges of every count).
TEST(MeshModel, BadEdgeCountMatchesTheSortedReference) {
  std::vector<std::pair<std::string, TriangleMesh>> cases;
  TriangleMesh box = MakeBox({0, 0, 0}, {1, 1, 1});
  cases.push_back({"box", box});
  TriangleMesh flipped = box;
  std::swap(flipped.triangles[3][0], flipped.triangles[3][1]);
  cases.push_back({"one triangle flipped", flipped});
  TriangleMesh degenerate = box;
  // Corners 2, 2, 5 give an edge from point 2 to itself, and the edge 2-5 in both directions.
  degenerate.triangles.push_back({2, 2, 5});
  cases.push_back({"a degenerate triangle", degenerate});
  TriangleMesh outOfRange = box;
  // The box's indices run from 0 to 7, so 8 is one past the end and -1 lies before the start.
  outOfRange.triangles.push_back({0, 1, 8});
  outOfRange.triangles.push_back({0, -1, 2});
  cases.push_back({"indices outside the points", outOfRange});
  cases.push_back({"empty", TriangleMesh{}});
  // The seed fixes the generator's sequence, but how the distribution maps it to points is up to
  // the standard library, so the soups may differ between platforms.
  std::mt19937 random(11);
  for (int n = 0; n < 40; ++n) {
    const int points = 3 + n % 6;
    std::uniform_int_distribution<int> point(0, points - 1);
    TriangleMesh soup;
    soup.points.resize(static_cast<size_t>(points));
    for (int t = 0; t < 2 + n; ++t) soup.triangles.push_back({point(random), point(random), point(random)});
    cases.push_back({"random " + std::to_string(n), soup});
  }
  int closed = 0, withBadEdges = 0;
  for (const auto& [name, mesh] : cases) {
    const int bad = app::CountBadEdges(mesh);
    EXPECT_EQ(bad, app::CountBadEdgesBySorting(mesh)) << name;
    (bad == 0 ? closed : withBadEdges) += 1;
  }
  // Each of the 45 cases lands in one of the two counters, so these bounds keep the number of
  // cases without bad edges between 2 and 5.
  EXPECT_GE(closed, 2);
  EXPECT_GE(withBadEdges, 40);
}

// Swapping the last two corners reverses the winding and keeps the first corner, the same corner
// order that the shell test expects of a turned triangle.
TriangleMesh Flipped(TriangleMesh mesh) {
  for (auto& t : mesh.triangles) std::swap(t[1], t[2]);
  return mesh;
}

// Each part's indices move up by the number of points already there, read before its own are
// added: three boxes get offsets 0, 8 and 16. Coincident points are not merged, so parts that
// touch still share no index.
TriangleMesh Joined(const std::vector<TriangleMesh>& parts) {
  TriangleMesh all;
  for (const TriangleMesh& part : parts) {
    const int base = static_cast<int>(all.points.size());
    all.points.insert(all.points.end(), part.points.begin(), part.points.end());
    for (const auto& t : part.triangles) all.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
  }
  return all;
}

// A closed shell inside another belongs to the same solid, whichever is listed first, while boxes
// side by side become solids of their own.
TEST(MeshModel, SolidsKeepTheirCavitiesAndCoresAndNeighboursStayApart) {
  const TriangleMesh outer = MakeBox({0, 0, 0}, {4, 4, 4}), inner = MakeBox({1, 1, 1}, {3, 3, 3});
  const TriangleMesh core = MakeBox({1.5, 1.5, 1.5}, {2.5, 2.5, 2.5});
  TriangleMesh open = MakeBox({5, 0, 0}, {6, 1, 1});
  open.triangles.pop_back();
  struct Case {
    const char* name;
    TriangleMesh mesh;
    std::vector<size_t> triangles;  // per solid, in order
  };
  const Case cases[] = {
      {"box", outer, {12}},
      {"box with a cavity and a core", Joined({outer, Flipped(inner), core}), {36}},
      {"touching halves", Joined({MakeBox({0, 0, 0}, {1, 1, 1}), MakeBox({1, 0, 0}, {2, 1, 1})}), {12, 12}},
      {"cavity listed first", Joined({Flipped(inner), outer}), {24}},
      {"a box and an open shell beside it", Joined({outer, open}), {12, 11}},
  };
  for (const Case& c : cases) {
    const std::vector<TriangleMesh> solids = app::SplitIntoSolids(c.mesh);
    std::vector<size_t> triangles;
    double volume = 0.0;
    for (const TriangleMesh& solid : solids) {
      triangles.push_back(solid.triangles.size());
      volume += app::SignedVolume(solid);
      for (const auto& t : solid.triangles) {
        // Indices must refer to the solid's own points. A negative one becomes huge in the cast
        // and fails too.
        for (int p : t) EXPECT_LT(static_cast<size_t>(p), solid.points.size()) << c.name;
      }
    }
    EXPECT_EQ(triangles, c.triangles) << c.name;
    // An open shell's volume depends on where it is taken about; closed ones add up.
    if (app::IsClosed(c.mesh)) {
      // Cavities count as negative: for the box with a cavity and a core, both sides are 64 - 8 +
      // 1 = 57.
      EXPECT_NEAR(volume, app::SignedVolume(c.mesh), 1e-12) << c.name;
    }
  }
}

// An inner shell is judged together with the one around it. The outward inner box is turned into a
// cavity when the outer box is inside out, but left alone when the outer box already faces
// outward.
TEST(MeshModel, ShellsThatFaceTheWrongWayAreTurned) {
  const TriangleMesh outer = MakeBox({0, 0, 0}, {4, 4, 4}), inner = MakeBox({1, 1, 1}, {3, 3, 3});
  const TriangleMesh core = MakeBox({1.5, 1.5, 1.5}, {2.5, 2.5, 2.5});
  TriangleMesh open = MakeBox({0, 0, 0}, {1, 1, 1});
  open.triangles.pop_back();
  struct Case {
    const char* name;
    TriangleMesh mesh;
    std::vector<int> turned;
    int closedShells;
  };
  const Case cases[] = {
      {"box", outer, {}, 1},
      {"box inside out", Flipped(outer), {0}, 1},
      {"box with a cavity", Joined({outer, Flipped(inner)}), {}, 2},
      {"box with a cavity, both the wrong way", Joined({Flipped(outer), inner}), {0, 1}, 2},
      {"solid core in a cavity", Joined({outer, Flipped(inner), core}), {}, 3},
      {"solid core in a cavity, all inside out", Joined({Flipped(outer), inner, Flipped(core)}), {0, 1, 2}, 3},
      // Solids within solids (eyes in a head) keep their orientation.
      {"three nested boxes all outward", Joined({outer, inner, core}), {}, 3},
      {"two boxes apart, the second inside out", Joined({outer, Flipped(MakeBox({5, 0, 0}, {6, 1, 1}))}), {1}, 2},
      // Neighbouring fragments share a face; neither holds the other.
      {"touching halves, one inside out",
       Joined({MakeBox({0, 0, 0}, {1, 1, 1}), Flipped(MakeBox({1, 0, 0}, {2, 1, 1}))}), {1}, 2},
      {"a small box touching the inside of a big one, both inside out",
       Joined({Flipped(outer), Flipped(MakeBox({0, 0, 0}, {1, 1, 1}))}), {0, 1}, 2},
      {"open and inside out: left alone", Flipped(open), {}, 0},
  };
  for (const Case& c : cases) {
    TriangleMesh mesh = c.mesh;
    const app::ShellOrientation result = app::TurnShellsOutward(mesh);
    EXPECT_EQ(result.turned, c.turned) << c.name;
    EXPECT_EQ(result.closedShells, c.closedShells) << c.name;
    std::vector<int> shellOf;
    // Reversing triangles does not change which ones are connected, so the count must be the same
    // afterwards. The check below also relies on these shell numbers matching those in turned.
    EXPECT_EQ(app::FindShells(mesh, shellOf), result.shells) << c.name;
    // Turned shells have every triangle reversed, the others none.
    for (size_t t = 0; t < mesh.triangles.size(); ++t) {
      const bool turned = std::find(c.turned.begin(), c.turned.end(), shellOf[t]) != c.turned.end();
      auto expected = c.mesh.triangles[t];
      if (turned) std::swap(expected[1], expected[2]);
      EXPECT_EQ(mesh.triangles[t], expected) << c.name << ", triangle " << t;
    }
  }
}

TEST(MeshModel, WindingNumberInsideOnAndOutside) {
  const TriangleMesh box = MakeBox({0, 0, 0}, {2, 2, 2});
  std::vector<int> all(box.triangles.size());
  for (size_t t = 0; t < all.size(); ++t) all[t] = static_cast<int>(t);
  EXPECT_NEAR(app::WindingNumber(box, all, {1, 1, 1}), 1.0, 1e-12);
  EXPECT_NEAR(app::WindingNumber(Flipped(box), all, {0.1, 1.9, 0.5}), -1.0, 1e-12);
  EXPECT_NEAR(app::WindingNumber(box, all, {3, 1, 1}), 0.0, 1e-12);
}

TEST(MeshModel, VolumeAndCentroidOfABoxFarFromTheOrigin) {
  // Edges of 2, 3 and 4 give 24. Products taken about the origin can reach 1e6 * 2e6 * 3e6 = 6e18,
  // where neighbouring doubles are 1024 apart, so a sum of such terms could lose the volume
  // altogether.
  const TriangleMesh box = MakeBox({1e6, 2e6, -3e6}, {1e6 + 2, 2e6 + 3, -3e6 + 4});
  EXPECT_DOUBLE_EQ(app::SignedVolume(box), 24.0);
  const Vec3d c = app::Centroid(box);
  EXPECT_NEAR(c.x, 1e6 + 1, 1e-6);
  EXPECT_NEAR(c.y, 2e6 + 1.5, 1e-6);
  EXPECT_NEAR(c.z, -3e6 + 2, 1e-6);
}

// A flat sheet has no volume to divide by, so its triangles are weighted by area. Both have area
// 2, with centroids (4/3, 2/3, 0) and (2/3, 4/3, 0), whose mean is (1, 1, 0).
TEST(MeshModel, CentroidOfAFlatPieceIsItsSurfaceCentroid) {
  TriangleMesh sheet;
  sheet.points = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  sheet.triangles = {{0, 1, 2}, {0, 2, 3}};
  const Vec3d c = app::Centroid(sheet);
  EXPECT_NEAR(c.x, 1.0, 1e-12);
  EXPECT_NEAR(c.y, 1.0, 1e-12);
  EXPECT_NEAR(c.z, 0.0, 1e-12);
}

TEST(MeshModel, EmptyCapShellsAreFlatShellsOfCutFacesOnly) {
  // A square and the same square turned over: closed, enclosing nothing.
  app::Fragment flat;
  flat.mesh.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  flat.mesh.triangles = {{0, 1, 2}, {0, 2, 3}, {0, 2, 1}, {0, 3, 2}};
  flat.capFlags = {1, 1, 1, 1};
  EXPECT_TRUE(app::IsEmptyCapShell(flat));
  app::Fragment surface = flat;
  // One triangle that is not a cut face is enough to keep the fragment, though it still encloses
  // nothing.
  surface.capFlags[2] = 0;
  EXPECT_FALSE(app::IsEmptyCapShell(surface)) << "a piece of the input's surface is kept";
  // A tiny cell inside the input, all cut faces, keeps its volume: kept at any size.
  for (double size : {1e-4, 1.0, 1e4}) {
    // The volumes are 1e-12, 1 and 1e12, so a fixed volume limit could wrongly take the smallest
    // cell for empty.
    app::Fragment cell;
    cell.mesh = MakeBox({0, 0, 0}, {size, size, size});
    cell.capFlags.assign(cell.mesh.triangles.size(), 1);
    EXPECT_FALSE(app::IsEmptyCapShell(cell)) << size;
  }
}

}  // namespace
