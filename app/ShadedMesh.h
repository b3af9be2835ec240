// Fragments prepared for drawing and for file formats: positions shared, one
// normal per corner, triangles split by material.
//
// A shaded fragment keeps the fragment's own points, each once, and a list of
// distinct unit normals; every triangle corner names a position and a normal,
// so formats with separate indices (OBJ) write each point once and a fragment
// reads back closed by index, while formats with one index per vertex (GLB)
// make a vertex per distinct (position, normal) pair they keep and nothing more.
//
// Cap (cut) triangles are flat-shaded: each carries its face normal, or that of
// the first cap triangle of the fragment whose normal falls into the same cell
// of a grid kCapNormalTolerance fine, so that one cut face, whose triangles'
// normals differ only by rounding, has one normal (and a GLB vertex per rim
// point). The original surface is smooth-shaded within a crease
// angle: a corner's normal averages the area-weighted normals of the surface
// triangles around its point that turn less than the crease angle away from
// the corner's own triangle, so a rock stays round and a box keeps its edges.
// Corners whose sums are bit-identical share a normal.
//
// With the input's surface attributes (a fragment that knows its source
// triangles), every surface corner also gets the UV interpolated from its
// input triangle, and the normal too when the input has normals; surface
// triangles are grouped by the input's material, and cap corners get planar
// UVs in world units (attributes/AttributeTransfer.h) in the frame of the
// area-weighted normal of their cut face, which both sides of a cut share. UVs, like normals, are listed once each by exact value.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/MeshModel.h"
#include "attributes/SurfaceAttributes.h"

namespace app {

// Surfaces turning by more than this between neighbouring triangles keep a hard edge.
inline constexpr double kCreaseAngleDegrees = 60.0;
// Cell size of the grid by which cap triangles share a normal.
inline constexpr double kCapNormalTolerance = 1e-9;

struct ShadedPart {
  std::vector<std::array<int, 3>> triangles;      // into ShadedFragment::positions, wound as the fragment
  std::vector<std::array<int, 3>> cornerNormals;  // per corner, into ShadedFragment::normals
  std::vector<std::array<int, 3>> cornerUvs;      // per corner, into ShadedFragment::uvs; empty without UVs
  std::vector<int32_t> materials;                 // per triangle, into the input's materials, in runs of one
                                                  // material; empty: the part's own ("exterior", "interior")
};

struct ShadedFragment {
  std::string name;              // "fragment_<k>", k the emission index
  Vec3d centroid;                // Centroid() of the fragment, the pivot of formats that have one
  std::vector<Vec3d> positions;  // the fragment's points, in its order
  std::vector<Vec3d> normals;    // distinct unit normals, in order of first use (exterior first)
  std::vector<attributes::Uv> uvs;  // distinct UVs, in order of first use; empty without surface attributes
  ShadedPart exterior;           // original surface, material "exterior"
  ShadedPart interior;           // cap triangles, material "interior"
  std::optional<post::MassProperties> physics;  // the fragment's, carried along for the node extras
};

// surface: the input's attributes, used when the fragment has source triangles.
ShadedFragment ShadeFragment(const Fragment& fragment, int emissionIndex,
                             const attributes::SurfaceAttributes* surface = nullptr);
std::vector<ShadedFragment> ShadeFragments(const std::vector<Fragment>& fragments,
                                           const attributes::SurfaceAttributes* surface = nullptr);

}  // namespace app
