// Attributes of the input carried onto a fragment's surface, and planar UVs
// for its cut faces.
//
// A fragment's surface triangle lies in one input triangle, its corners on it
// up to the fracture's welds, which are small against the triangle: the
// triangle is found through a grid over the input's triangles as the nearest
// whose plane agrees with the fragment triangle's within kSourceAngleDegrees,
// every corner within kSourceDistanceFraction of the input's box diagonal.
// UVs and normals are then interpolated at each corner from the input
// triangle's, by the barycentric weights of the nearest point of the triangle
// (so a corner a weld moved just outside takes the value at the edge).
//
// Cut faces get UVs in world units in a frame of their plane, so every cut has
// the same texel density. The frame depends only on the plane's line: its
// normal is first given a canonical sign (towards kCanonicalSide, a direction
// in general position, so axis-aligned and nearly equal normals never fall on
// either side of the choice), so the two sides of one cut, whose normals are
// opposite, get the same UVs at the same points. The frame's first axis is
// square to the normal and to kFrameHelper, or to kSecondHelper for normals
// within kHelperSwitchDegrees of the first; no frame can turn steadily with
// every normal, so that switch, like the sign, is placed where no
// axis-aligned or nearly axis-aligned cut falls.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "attributes/SurfaceAttributes.h"
#include "attributes/TriangleGrid.h"

namespace attributes {

inline constexpr double kSourceDistanceFraction = 1e-3;
inline constexpr double kSourceAngleDegrees = 30.0;
// Directions in general position: the sign of a cut's normal, and the axis the cut's frame is built against.
inline constexpr Vec3d kCanonicalSide{0.5773502691896258 + 0.0123, 0.5773502691896258 + 0.0071, 0.5773502691896258 - 0.0194};
inline constexpr Vec3d kFrameHelper{0.2672612419124244 - 0.0111, 0.5345224838248488 + 0.0093, 0.8017837257372732 + 0.0047};
inline constexpr Vec3d kSecondHelper{0.8017837257372732 + 0.0087, -0.5345224838248488 + 0.0059, 0.2672612419124244 - 0.0131};
inline constexpr double kHelperSwitchDegrees = 30.0;

// Barycentric weights of the point of triangle t nearest to p.
std::array<double, 3> NearestWeights(const std::array<Vec3d, 3>& t, const Vec3d& p);

struct CornerAttributes {
  Uv uv;
  Vec3d normal;  // unit, or zero when the input has no normals
};

// UV and normal of the source triangle at the point of it nearest to p; with
// extend, at p's projection onto its plane, the triangle's maps extended
// there (for a chart of several triangles, which one map describes).
CornerAttributes InterpolateAt(const SourceTriangle& source, const Vec3d& p, bool extend = false);

// The cut plane's normal with its canonical sign (see above); n need not be unit.
Vec3d CanonicalPlaneNormal(const Vec3d& n);
// UV in world units of p in the frame of the plane with normal n (either sign).
Uv PlanarUv(const Vec3d& n, const Vec3d& p);

// Finds the input triangle a fragment's triangle lies in.
class SourceLocator {
 public:
  explicit SourceLocator(const SurfaceAttributes& surface);

  // Index into surface.triangles, or -1 when no input triangle holds this one.
  int32_t Find(const std::array<Vec3d, 3>& triangle) const;

  double tolerance() const { return tolerance_; }

 private:
  const SurfaceAttributes& surface_;
  double tolerance_ = 0.0;
  TriangleGrid grid_;
};

// Per triangle of a fragment its source triangle, -1 for cut faces (isCap) and
// for surface triangles that lie in no input triangle.
std::vector<int32_t> FindSourceTriangles(const SourceLocator& locator, const std::vector<Vec3d>& points,
                                         const std::vector<std::array<int, 3>>& triangles,
                                         const std::vector<uint8_t>& isCap);

}  // namespace attributes
