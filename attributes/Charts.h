// Charts: the input's triangles grouped into flat pieces that one affine UV
// map and one normal describe, so that the lean step may merge a fragment's
// surface across the input's triangles where nothing on it would show.
//
// Two triangles that share an edge (by exact corner positions) are joined when
// they have one material, face the same way in one plane (the far corner within
// kChartPlaneFraction of the input's box diagonal), their corners have one
// normal, and UVs agree on the shared corners and at each far corner as the
// other triangle's map extends there, within kChartUvTolerance of the UVs'
// size. Joins are also checked against both charts' first triangles, so that
// a UV map that bends slowly across many triangles is not taken for one.
#pragma once

#include "attributes/SurfaceAttributes.h"

namespace attributes {

inline constexpr double kChartPlaneFraction = 1e-9;
inline constexpr double kChartUvTolerance = 1e-6;

// Fills surface.chartOf and surface.chartSize.
void FindCharts(SurfaceAttributes& surface);

// Barycentric weights of p's projection onto the triangle's plane, not clamped
// (an affine map extended over the plane); a degenerate triangle gives its first corner.
std::array<double, 3> PlaneWeights(const std::array<Vec3d, 3>& t, const Vec3d& p);

}  // namespace attributes
