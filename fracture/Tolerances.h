// The tolerances of the fracture and the few predicates built on them, written
// once. Every value is an absolute distance in scene units (or, for the
// circumsphere, a raw determinant in cubic scene units), so the behaviour
// depends on the scale of the scene: meshes of a few units to a few hundred
// units across are the well-conditioned range.
#pragma once

namespace fracture_tolerance {

// Half-width of the band around a cutting plane: a point with signed distance
// delta <= kPlaneBand is kept, a box corner with delta >= kPlaneBand is above.
inline constexpr double kPlaneBand = 0.0001;
// A mesh vertex this close to the plane (unsigned) becomes a cap point.
inline constexpr double kCapOnPlane = 0.0002;
// Cap points closer than this in space (strictly) collapse onto the one found first.
inline constexpr double kCapMerge3D = 0.01;
// Cap points at most this far apart in the plane's 2D frame (single precision) merge.
inline constexpr float kCapMerge2D = 0.02f;
// Mesh points at most this far apart are welded after every cutting clip.
inline constexpr double kWeldDistance = 0.02;
// A boundary chain running along a mesh edge within this distance of it, or
// within this share of the edge's length, is a flat hole the sealing closes: the
// widest the cap's 2D merge and the weld can make by moving points.
inline constexpr double kSliverWidth = kWeldDistance;
inline constexpr double kSliverRelativeWidth = 0.01;
// Flat holes are looked for along the edges with an end this close to the cut:
// the 3D rim merge (0.01) and the weld (0.02) move points by less, starting from
// the 0.0002 band.
inline constexpr double kSealReach = 0.05;
// A pinched edge's sheet is flipped only when the flip moves the surface by at
// most this much on average (the volume between the old and the new pair of
// triangles over their area): the merges that pinch an edge move points by at
// most the weld distance.
inline constexpr double kPinchFlatness = kWeldDistance;
// A tetrahedron whose Det4 (six times its signed volume) is smaller in magnitude
// has no usable circumsphere.
inline constexpr double kDegenerateCircumsphere = 0.00001;

// The box corner (or any point) lies above the plane.
inline bool IsAbovePlane(double delta) { return delta >= kPlaneBand; }
// The point survives the discard step (the band counts as kept).
inline bool IsOnKeptSide(double delta) { return delta <= kPlaneBand; }
// A mesh vertex becomes a cap point when it lies within kCapOnPlane of the plane
// and on the kept side. A vertex just beyond the kept band (delta in (0.0001,
// 0.0002]) is dropped by the discard step; as a cap point it would take the cap
// triangles through it, and the rim vertices merged onto it, away with it.
inline bool IsCapPoint(double delta) { return delta >= -kCapOnPlane && IsOnKeptSide(delta); }
// An edge is split only when its ends lie strictly outside the band on opposite sides.
inline bool EdgeCrossesPlane(double deltaA, double deltaB) {
  return (deltaB < -kPlaneBand && deltaA >= kPlaneBand) || (deltaA < -kPlaneBand && deltaB >= kPlaneBand);
}

// How far from an edge of the given length a chain point may lie to be sealed.
inline double SliverWidth(double edgeLength) {
  return edgeLength * kSliverRelativeWidth > kSliverWidth ? edgeLength * kSliverRelativeWidth : kSliverWidth;
}

}  // namespace fracture_tolerance
