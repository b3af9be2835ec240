// The preview picture: an exploded view of the fragments, rendered on the CPU.
//
// Each fragment is pushed away from the centre of the whole mesh along the
// line from that centre to its centroid, so the cuts show; the view looks
// down on the mesh from the front right, orthographic, fitted to the exploded
// pieces with a margin. Triangles are flat-shaded by a key and a fill light,
// one colour per fragment (hues spaced by the golden angle, so neighbours in
// emission order differ), cap triangles a lighter shade of it, over a soft
// gradient. Rendered at twice the size and filtered down, so edges are smooth.
// Deterministic: the same fragments give the same pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/MeshModel.h"

namespace app {

struct PreviewOptions {
  int width = 960;
  int height = 720;
  double explode = 0.45;  // push per unit of centroid distance from the centre
};

// Largest width or height accepted.
inline constexpr int kMaxPreviewSide = 8192;

// width * height * 3 bytes, rows top to bottom, RGB. Sizes must be 1..kMaxPreviewSide.
std::vector<uint8_t> RenderPreview(const std::vector<Fragment>& fragments, const PreviewOptions& options);

// The pixels as PNG file bytes.
std::string EncodePng(const std::vector<uint8_t>& rgb, int width, int height);

}  // namespace app
