// The mapping between the input's units and the working units the nodes run in.
//
// The geometry's tolerances are absolute (a 0.02 weld, 0.1 steps in the
// sampler, 0.001 flatness, ...), so a mesh a hundredth of a unit across loses
// whole cells to the weld and one ten thousand units across leaves too few
// float digits for the planar tests. The mapping is a uniform scale about the
// box centre: working = (p - centre) * scale. It moves the mesh to the origin
// (float digits are spent on shape, not on offset) and sizes it so that the
// typical cell, the box diagonal over the cube root of the seed count, spans
// kWorkingCellSize units, but never makes the whole mesh smaller than
// kMinWorkingDiagonal (the sampler starts rays one unit outside the box and
// steps 0.1 past every crossing). The scale is rounded to a power of two, so
// it costs no digits either way and cell shapes are kept exactly.
//
// The cell size comes from measurement (bench/app/ScaleBenchmark.cpp): the
// demo rock fractured with 20, 50, 200 and 800 sampled seeds at diagonals of
// 2 to 256 units has the fewest open fragments when the cell spans 7 to 24
// units (the best cells' geometric mean is 11), whatever the seed count, and
// its volume error is then below 1e-4; smaller cells lose triangles to the
// weld, larger ones lose digits in the caps.
#pragma once

#include "app/MeshModel.h"

namespace app {

// Working-space size of one typical cell (box diagonal / cbrt(seed count)).
inline constexpr double kWorkingCellSize = 11.0;
// Smallest working-space box diagonal.
inline constexpr double kMinWorkingDiagonal = 20.0;

struct Normalization {
  Vec3d centre;
  double scale = 1.0;

  Vec3d ToWorking(const Vec3d& p) const { return (p - centre) * scale; }
  Vec3d FromWorking(const Vec3d& p) const { return p / scale + centre; }
  double LengthToWorking(double length) const { return length * scale; }
};

// The identity: the nodes run in the file's own units (--no-normalize).
inline Normalization IdentityNormalization() { return {}; }

// The mapping for a mesh with this box fractured into about seedCount cells
// (seedCount >= 1): the working diagonal lands within a factor sqrt(2) of the
// target. A box of zero size maps with scale 1.
Normalization ChooseNormalization(const Box& box, int seedCount);

}  // namespace app
