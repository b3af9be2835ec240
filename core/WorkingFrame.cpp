// Choice of the working frame.
#include "core/WorkingFrame.h"

#include <algorithm>
#include <cmath>

namespace {

bool Finite(const Vec3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

double Diagonal(const Vec3d& lo, const Vec3d& hi) {
  return lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z ? Length(hi - lo) : 0.0;
}

// The box centre on a grid of a power of two near diagonal / 256, on the axes
// where every coordinate of the box lies within a factor two of it (same sign):
// the difference of two such numbers is exact. An axis whose box reaches
// towards the origin keeps 0: its coordinates are at most about its extent, so
// a move would gain few digits and could not be exact for points near 0.
Vec3d ExactCentre(const Vec3d& lo, const Vec3d& hi, double diagonal) {
  const double step = std::ldexp(1.0, std::ilogb(diagonal) - 8);
  Vec3d origin;
  for (int axis = 0; axis < 3; ++axis) {
    const double c = std::round((lo[axis] + hi[axis]) * 0.5 / step) * step;
    const bool withinFactorTwo = c > 0.0 ? lo[axis] >= c * 0.5 && hi[axis] <= c * 2.0
                                         : hi[axis] <= c * 0.5 && lo[axis] >= c * 2.0;
    if (c != 0.0 && withinFactorTwo) origin[axis] = c;
  }
  return origin;
}

}  // namespace

WorkingFrame ChooseWorkingFrame(const Vec3d& lo, const Vec3d& hi, double length, double target) {
  WorkingFrame frame;
  const double diagonal = Diagonal(lo, hi);
  if (!Finite(lo) || !Finite(hi) || !(diagonal > 0.0) || !std::isfinite(diagonal) || !(length > 0.0) ||
      !std::isfinite(length)) {
    return frame;
  }
  const int wanted = static_cast<int>(std::lround(std::log2(target / length)));
  const int largest = static_cast<int>(std::floor(std::log2(kMaxWorkingDiagonal / diagonal)));
  const int exponent = std::min(wanted, largest);
  frame.scale = std::ldexp(1.0, exponent);
  // The caps project points to floats by their coordinates, so every digit of
  // offset is one lost from the shape.
  frame.origin = ExactCentre(lo, hi, diagonal);
  return frame;
}

WorkingFrame ChooseFractureFrame(const Vec3d& meshLo, const Vec3d& meshHi, const Vec3d& seedLo, const Vec3d& seedHi,
                                 int seedCount) {
  const double meshDiagonal = Diagonal(meshLo, meshHi);
  const double seedDiagonal = seedCount >= 2 ? Diagonal(seedLo, seedHi) : 0.0;
  const double spread = seedDiagonal > 0.0 ? std::min(meshDiagonal, seedDiagonal) : meshDiagonal;
  const double cell = spread / std::cbrt(static_cast<double>(std::max(1, seedCount)));
  return ChooseWorkingFrame(meshLo, meshHi, cell, kWorkingCellSize);
}

WorkingFrame ChooseSamplerFrame(const Vec3d& meshLo, const Vec3d& meshHi) {
  return ChooseWorkingFrame(meshLo, meshHi, Diagonal(meshLo, meshHi), kSamplerWorkingDiagonal);
}
