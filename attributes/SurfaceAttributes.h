// What a textured input surface carries beside its positions: per triangle
// corner a UV and a normal, per triangle a material, and the material table.
//
// The triangles are a soup of their own, in the input's coordinates, apart from
// the welded mesh the fracture reads: welding, dropping degenerate triangles and
// turning shells outward renumber and re-wind that mesh, while a fragment's
// surface triangle finds the input triangle it lies in by position alone.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Vec.h"

namespace attributes {

struct Uv {
  double u = 0.0;
  double v = 0.0;
  bool operator==(const Uv&) const = default;
};

struct SurfaceMaterial {
  std::string name;
  std::array<double, 3> diffuse = {0.8, 0.8, 0.8};
  std::string texturePath;     // the diffuse map as the input names it, resolved against the input's folder; or empty
  std::string embeddedImage;   // the diffuse map's file bytes when the input holds them; or empty
  std::string imageMimeType;   // "image/png" or "image/jpeg" when an image is known, else empty
};

struct SourceTriangle {
  std::array<Vec3d, 3> corners;
  std::array<Uv, 3> uvs;
  std::array<Vec3d, 3> normals;  // unit; all zero when the input has none
  int32_t material = -1;         // into SurfaceAttributes::materials
};

struct SurfaceAttributes {
  std::vector<SourceTriangle> triangles;  // empty: the input has no UVs, and nothing is transferred
  std::vector<SurfaceMaterial> materials;
  bool hasNormals = false;  // every triangle carries the file's normals
  // Per triangle its chart (attributes/Charts.h): the lowest index of the
  // edge-connected flat triangles of one material that share one affine UV map
  // and one normal, and the number of triangles in it. Empty: every triangle its own.
  std::vector<int32_t> chartOf;
  std::vector<int32_t> chartSize;

  bool empty() const { return triangles.empty(); }
};

}  // namespace attributes
