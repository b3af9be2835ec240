// The working frame: which scale and origin are chosen, and that mapping in and
// back loses nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "core/WorkingFrame.h"

namespace {

bool IsPowerOfTwo(double scale) {
  int exponent = 0;
  return std::frexp(scale, &exponent) == 0.5;
}

TEST(WorkingFrame, EveryScaleAndPlaceMapsTheCellsToTheSameWorkingSizeExactly) {
  struct Case {
    const char* name;
    double size;
    Vec3d offset;
    int seeds;
  };
  const Case cases[] = {
      {"centimetre mesh", 0.01, {0.003, -0.2, 5}, 100},
      {"ten units", 10, {0, 0, 0}, 100},
      {"kilometres far from the origin", 10000, {1e6, 2e6, -5e5}, 100},
      {"one seed", 3, {1, 1, 1}, 1},
      {"two thousand seeds", 3, {1, 1, 1}, 2000},
  };
  std::mt19937 random(3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const Case& c : cases) {
    const Vec3d lo = c.offset, hi = c.offset + Vec3d{c.size, c.size * 0.5, c.size * 0.25};
    const WorkingFrame frame = ChooseFractureFrame(lo, hi, lo, hi, c.seeds);
    EXPECT_TRUE(IsPowerOfTwo(frame.scale)) << c.name;
    const double cell = Length(hi - lo) / std::cbrt(c.seeds) * frame.scale;
    EXPECT_GE(cell, kWorkingCellSize / std::sqrt(2.0) * (1 - 1e-12)) << c.name;
    EXPECT_LE(cell, kWorkingCellSize * std::sqrt(2.0) * (1 + 1e-12)) << c.name;
    const double workingDiagonal = Length(hi - lo) * frame.scale;
    const Vec3d farthest = frame.ToWorking(hi);
    EXPECT_LE(std::max({std::fabs(farthest.x), std::fabs(farthest.y), std::fabs(farthest.z)}), 2 * workingDiagonal)
        << c.name << ": moved next to the origin";
    // Any scene point of the box maps in and back to itself, bit for bit.
    for (int k = 0; k < 1000; ++k) {
      const Vec3d p(lo.x + (hi.x - lo.x) * unit(random), lo.y + (hi.y - lo.y) * unit(random),
                    lo.z + (hi.z - lo.z) * unit(random));
      ASSERT_EQ(frame.ToScene(frame.ToWorking(p)), p) << c.name;
    }
    EXPECT_EQ(frame.ToScene(frame.ToWorking(hi)), hi) << c.name;
  }
}

TEST(WorkingFrame, APowerOfTwoApartGivesTheSameWorkingPointsBitForBit) {
  const Vec3d lo(-1.3, 0.2, 7.1), hi(2.9, 1.7, 9.4);
  const WorkingFrame one = ChooseFractureFrame(lo, hi, lo, hi, 50);
  for (const int exponent : {-10, 13}) {
    const double s = std::ldexp(1.0, exponent);
    const WorkingFrame scaled = ChooseFractureFrame(lo * s, hi * s, lo * s, hi * s, 50);
    EXPECT_EQ(scaled.scale, one.scale / s) << exponent;
    for (const Vec3d& p : {lo, hi, (lo + hi) * 0.5, Vec3d(0.1, 1.1, 8.3)}) {
      EXPECT_EQ(scaled.ToWorking(p * s), one.ToWorking(p)) << exponent;
    }
  }
}

TEST(WorkingFrame, GeometryAlreadyInRangeKeepsTheIdentity) {
  // Cells of kWorkingCellSize: nothing to change, unless the box lies away from
  // the origin, which only moves it.
  const double side = kWorkingCellSize * 2.0 / std::sqrt(3.0);  // 8 cells of the target size
  const Vec3d lo(-side / 2, -side / 2, -side / 2), hi(side / 2, side / 2, side / 2);
  EXPECT_TRUE(ChooseFractureFrame(lo, hi, lo, hi, 8).IsIdentity());
  const Vec3d far(3000, 0, 0);
  const WorkingFrame moved = ChooseFractureFrame(lo + far, hi + far, lo + far, hi + far, 8);
  EXPECT_EQ(moved.scale, 1.0);
  EXPECT_EQ(moved.origin, far);
  // A sampler box of kSamplerWorkingDiagonal near the origin is left as it is.
  const Vec3d half = Vec3d(1, 1, 1) * (kSamplerWorkingDiagonal / std::sqrt(3.0) / 2);
  EXPECT_TRUE(ChooseSamplerFrame(half * -1.0, half).IsIdentity());
}

TEST(WorkingFrame, SmallerCellsMeanALargerWorkingMeshUpToTheFloatLimit) {
  const Vec3d lo(0, 0, 0), hi(1, 1, 1);
  const double few = ChooseFractureFrame(lo, hi, lo, hi, 100).scale;
  EXPECT_LT(few, ChooseFractureFrame(lo, hi, lo, hi, 20000).scale);
  // Seeds crowded into a tenth of the box make cells ten times smaller there.
  const Vec3d corner(0.1, 0.1, 0.1);
  EXPECT_GE(ChooseFractureFrame(lo, hi, lo, corner, 100).scale, few * 8);
  // Seeds far outside the mesh do not make the cells larger than the mesh allows.
  EXPECT_EQ(ChooseFractureFrame(lo, hi, lo - Vec3d(50, 50, 50), hi, 100).scale, few);
  const WorkingFrame crowded = ChooseFractureFrame(lo, hi, lo, hi, 100000000);
  EXPECT_LE(Length(hi - lo) * crowded.scale, kMaxWorkingDiagonal);
  EXPECT_GT(Length(hi - lo) * crowded.scale, kMaxWorkingDiagonal / 2);
}

TEST(WorkingFrame, TheSamplerFrameDependsOnTheMeshAlone) {
  const Vec3d lo(-0.02, 0.5, 0.5), hi(0.03, 0.53, 0.51);
  const WorkingFrame frame = ChooseSamplerFrame(lo, hi);
  const double diagonal = Length(hi - lo) * frame.scale;
  EXPECT_GE(diagonal, kSamplerWorkingDiagonal / std::sqrt(2.0));
  EXPECT_LE(diagonal, kSamplerWorkingDiagonal * std::sqrt(2.0));
  EXPECT_TRUE(IsPowerOfTwo(frame.scale));
}

TEST(WorkingFrame, NothingToMeasureGivesTheIdentity) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Vec3d p(1, 2, 3);
  EXPECT_TRUE(ChooseFractureFrame(p, p, p, p, 10).IsIdentity()) << "a box of one point";
  EXPECT_TRUE(ChooseFractureFrame(Vec3d(1, 1, 1), Vec3d(0, 0, 0), p, p, 10).IsIdentity()) << "an empty box";
  EXPECT_TRUE(ChooseFractureFrame(Vec3d(0, 0, 0), Vec3d(nan, 1, 1), p, p, 10).IsIdentity());
  EXPECT_TRUE(ChooseWorkingFrame(Vec3d(0, 0, 0), Vec3d(1, 1, 1), 0.0, kWorkingCellSize).IsIdentity());
  EXPECT_TRUE(ChooseWorkingFrame(Vec3d(0, 0, 0), Vec3d(1, 1, 1), HUGE_VAL, kWorkingCellSize).IsIdentity());
}

}  // namespace
