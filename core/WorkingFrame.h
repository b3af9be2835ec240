// The working frame: where the geometry runs so that its absolute tolerances
// (the fracture's 0.02 weld, the sampler's 0.1 steps, the determinant bounds)
// and its float digits stay harmless whatever the scene's units.
//
// working = (scene - origin) * scale, with scale a power of two, so scaling and
// scaling back lose nothing and every cell keeps its shape exactly. The origin
// moves a box that lies away from the scene's origin next to it, on the axes
// where every coordinate of the box is within a factor two of the origin's, so
// subtracting it is exact too: a scene point maps in and back to itself bit for
// bit, and a mesh moved by a representable offset gives the same working mesh.
// A frame that changes nothing (scale 1, origin 0) is chosen for geometry that
// already sits in the working range, so its results are the ones it gave before
// frames existed.
//
// The sizes are measured (bench/app/VolumeBench.cpp, bench/app/ScaleBenchmark.cpp):
// the fragments' volume loss falls about fourfold each time the working cells
// double (the monkey head with 2000 seeds loses 4.1e-4 at cells 4.4 units
// across, 1.0e-4 at 8.8, 2.8e-5 at 17.5, 6.7e-6 at 35). Larger cells cost
// float digits in the caps, which measure their points from their own rim (so
// the distance from the origin no longer does): boxes of the peer kit stay
// closed to diagonals of about 4000.
#pragma once

#include "core/Vec.h"

struct WorkingFrame {
  Vec3d origin;        // the scene point at the working origin
  double scale = 1.0;  // working units per scene unit, a power of two

  bool IsIdentity() const { return scale == 1.0 && origin == Vec3d(); }
  Vec3d ToWorking(const Vec3d& p) const { return (p - origin) * scale; }
  // Dividing by a power of two is multiplying by its exact inverse.
  Vec3d ToScene(const Vec3d& p) const { return p * (1.0 / scale) + origin; }
  double LengthToWorking(double length) const { return length * scale; }
};

// Typical working cell side the fracture aims at (a cell lands within a factor
// sqrt(2) of it): the volume loss from 30 to 2000 seeds is then below 4e-5.
inline constexpr double kWorkingCellSize = 32.0;
// Working box diagonal the sampler aims at: its 0.1 steps past a crossing are
// then a ten-thousandth of the mesh, and its 999999-unit lines far longer.
inline constexpr double kSamplerWorkingDiagonal = 1024.0;
// No working box is made longer than this (float digits in the caps).
inline constexpr double kMaxWorkingDiagonal = 4096.0;

// The frame that brings `length`, a size of the geometry in scene units, within
// a factor sqrt(2) of `target`, as long as the box (lo, hi) then stays within
// kMaxWorkingDiagonal, and moves the box next to the origin where that is exact
// (see above). An empty, flat-to-a-point or non-finite box, or a length that is
// not positive and finite, gives the identity.
WorkingFrame ChooseWorkingFrame(const Vec3d& lo, const Vec3d& hi, double length, double target);

// The fracture's frame for a mesh with box (meshLo, meshHi) cut into about
// seedCount cells by seeds with box (seedLo, seedHi): the typical cell is the
// smaller of the two boxes' diagonals over the cube root of the seed count (a
// cluster of seeds in a corner makes small cells there), brought to
// kWorkingCellSize. With fewer than two seeds, or seeds on one point, the
// mesh's diagonal stands for the seeds'.
WorkingFrame ChooseFractureFrame(const Vec3d& meshLo, const Vec3d& meshHi, const Vec3d& seedLo, const Vec3d& seedHi,
                                 int seedCount);

// The sampler's frame for a mesh with this box: the diagonal brought to
// kSamplerWorkingDiagonal. It depends on the mesh alone, as the sampler's
// accelerator does.
WorkingFrame ChooseSamplerFrame(const Vec3d& meshLo, const Vec3d& meshHi);
