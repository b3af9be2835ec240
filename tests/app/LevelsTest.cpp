// Fracturing the largest fragments again: which are chosen at each level, where
// their pieces go, and what is left whole.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "app/Refracture.h"

namespace {

// Every box starts at the origin and is 1 by 1 across, so its x extent equals its volume, and a
// fragment can be told by that one number.
app::Fragment BoxFragment(int seed, double size) {
  app::Fragment f;
  f.seedIndex = seed;
  f.mesh = app_test::MakeBox({0, 0, 0}, {size, 1, 1});
  // One flag per triangle, sized after the mesh is made; 0 marks none of them as a cap.
  f.capFlags.assign(f.mesh.triangles.size(), 0);
  return f;
}

// Splits a box fragment into two halves along x, as a fracture of it would.
std::vector<app::Fragment> Halves(const app::TriangleMesh& mesh, int) {
  // The piece count asked for is ignored. Seed and level are left at their defaults, so the values
  // the tests read from the pieces must come from FractureLargestAgain.
  const Vec3d hi = app::ComputeBox(mesh.points).max, lo = app::ComputeBox(mesh.points).min;
  const double middle = 0.5 * (lo.x + hi.x);
  std::vector<app::Fragment> halves(2);
  halves[0].mesh = app_test::MakeBox(lo, {middle, hi.y, hi.z});
  halves[1].mesh = app_test::MakeBox({middle, lo.y, lo.z}, hi);
  for (auto& h : halves) h.capFlags.assign(h.mesh.triangles.size(), 0);
  return halves;
}

// The x extents in list order, so comparing them checks positions as well as sizes.
std::vector<double> Sizes(const std::vector<app::Fragment>& fragments) {
  std::vector<double> sizes;
  for (const auto& f : fragments) sizes.push_back(app::ComputeBox(f.mesh.points).Size().x);
  return sizes;
}

TEST(Refracture, LargestOfEachLevelAreReplacedInPlaceByTheirPieces) {
  struct Case {
    int levels;
    // Share of the candidates fractured at each level, rounded up; 0 picks none.
    double fraction;
    std::vector<double> sizes;  // x extent of each fragment afterwards
    std::vector<int> levelsAfter;
  };
  // Fragments of x extent 1, 4, 2, 8 (seeds 0..3).
  const std::vector<Case> cases = {
      {0, 0.5, {1, 4, 2, 8}, {0, 0, 0, 0}},
      {1, 0.5, {1, 2, 2, 2, 4, 4}, {0, 1, 1, 0, 1, 1}},
      {1, 0.1, {1, 4, 2, 4, 4}, {0, 0, 0, 1, 1}},    // ceil: at least one
      {2, 0.25, {1, 4, 2, 2, 2, 4}, {0, 0, 0, 2, 2, 1}},
      {1, 0.0, {1, 4, 2, 8}, {0, 0, 0, 0}},
  };
  // With 2 levels and 0.25, level one splits one of four, the 8, into 4 and 4. Level two draws on
  // those two pieces alone: ceil(0.25 * 2) = 1, so the first becomes 2 and 2, and the untouched 4
  // at index 1 stays at level 0.
  for (const Case& c : cases) {
    std::vector<app::Fragment> fragments = {BoxFragment(0, 1), BoxFragment(1, 4), BoxFragment(2, 2),
                                            BoxFragment(3, 8)};
    const app::RefractureSummary summary = app::FractureLargestAgain(fragments, {c.levels, c.fraction, 8}, Halves);
    EXPECT_EQ(Sizes(fragments), c.sizes) << c.levels << " levels, fraction " << c.fraction;
    std::vector<int> levels;
    for (const auto& f : fragments) levels.push_back(f.level);
    EXPECT_EQ(levels, c.levelsAfter) << c.levels << " levels, fraction " << c.fraction;
    EXPECT_EQ(summary.skippedOpen, 0);
  }
  // Pieces keep their parent's seed.
  std::vector<app::Fragment> fragments = {BoxFragment(0, 1), BoxFragment(7, 8)};
  // Half of two fragments is one, the box of extent 8, so its pieces land at indices 1 and 2.
  app::FractureLargestAgain(fragments, {1, 0.5, 8}, Halves);
  ASSERT_EQ(fragments.size(), 3u);
  EXPECT_EQ(fragments[1].seedIndex, 7);
  EXPECT_EQ(fragments[2].seedIndex, 7);
}

TEST(Refracture, OpenOrUnbreakableFragmentsStayWhole) {
  std::vector<app::Fragment> fragments = {BoxFragment(0, 8), BoxFragment(1, 4)};
  // A box short of one triangle is no longer closed. Its flag goes too, to keep one per triangle;
  // the points stay, so Sizes still reads 8.
  fragments[0].mesh.triangles.pop_back();
  fragments[0].capFlags.pop_back();
  int calls = 0;
  const app::FractureOne nothing = [&calls](const app::TriangleMesh&, int count) {
    ++calls;
    EXPECT_EQ(count, 5);
    return std::vector<app::Fragment>{};
  };
  // Fraction 1.0 picks both boxes, and the 5 is the count handed to the callback. The closed box
  // is tried once, gets no pieces back and so is kept, not counted as fractured.
  const app::RefractureSummary summary = app::FractureLargestAgain(fragments, {1, 1.0, 5}, nothing);
  EXPECT_EQ(calls, 1) << "the open fragment is never fractured";
  EXPECT_EQ(summary.skippedOpen, 1);
  EXPECT_EQ(summary.fractured, 0);
  EXPECT_EQ(Sizes(fragments), (std::vector<double>{8, 4}));
  EXPECT_EQ(fragments[0].level, 0);
}

}  // namespace
