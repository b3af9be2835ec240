// Exploded-view rasterizer: z-buffered triangles, flat shading, 2x2 supersampling.
#include "app/Preview.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stb_image_write.h>

namespace app {
namespace {

// Components nominally run from 0 to 1, but lighting can push them above 1. They stay doubles
// until ToByte clamps and rounds them, so supersampling averages unrounded values.
struct Rgb {
  double r, g, b;
};

// Hue from the golden angle, fixed saturation and value.
Rgb FragmentColour(size_t index) {
  // Each index moves the hue by about 0.618 of a turn from a start of 0.08. Index 0 gives 0.08 * 6
  // = 0.48, sector 0, about {0.92, 0.66, 0.41}, an orange; index 1 gives about 4.19, sector 4, a
  // violet blue.
  const double hue = std::fmod(static_cast<double>(index) * 0.61803398874989485 + 0.08, 1.0) * 6.0;
  const double s = 0.55, v = 0.92;
  const int sector = static_cast<int>(hue) % 6;
  const double f = hue - std::floor(hue);
  const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (sector) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
  }
}

struct Camera {
  Vec3d right, up, forward;  // forward points from the viewer into the scene
};

// Builds an orthonormal basis with y as the world's up axis. The cross product with {0, 1, 0}
// needs a view direction that is not vertical: an elevation of 90 degrees would leave no right
// vector. The second cross product needs no normalizing, since its inputs are perpendicular unit
// vectors.
Camera MakeCamera() {
  constexpr double kAzimuth = 0.6109;    // 35 degrees around the up axis
  constexpr double kElevation = 0.4887;  // 28 degrees above the horizon
  const Vec3d toViewer{std::sin(kAzimuth) * std::cos(kElevation), std::sin(kElevation),
                       std::cos(kAzimuth) * std::cos(kElevation)};
  Camera camera;
  camera.forward = toViewer * -1.0;
  camera.right = Normalized(Cross(camera.forward, Vec3d{0, 1, 0}));
  camera.up = Cross(camera.right, camera.forward);
  return camera;
}

struct ScreenTriangle {
  std::array<Vec3d, 3> corners;  // pixel x, pixel y, depth along forward
  Rgb colour;
};

void Rasterize(const ScreenTriangle& tri, int width, int height, std::vector<float>& depth, std::vector<Rgb>& colour) {
  const Vec3d &a = tri.corners[0], &b = tri.corners[1], &c = tri.corners[2];
  // Twice the signed area. Dividing by it makes the weights positive inside for either winding, so
  // back faces are drawn too. A triangle seen edge-on has area 0 and must leave before the
  // division.
  const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (area == 0.0) return;
  const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
  const int x1 = std::min(width - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
  const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
  const int y1 = std::min(height - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      // Barycentric weights of the pixel centre. For corners (0,0), (4,0), (0,4) the area is 16,
      // and pixel (0,0), sampled at (0.5, 0.5), gets 0.75, 0.125 and 0.125. Weights of exactly 0
      // count as inside, so triangles sharing an edge leave no gap along it.
      const double w0 = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
      const double w1 = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
      const double w2 = 1.0 - w0 - w1;
      if (w0 < 0 || w1 < 0 || w2 < 0) continue;
      const float z = static_cast<float>(w0 * a.z + w1 * b.z + w2 * c.z);
      const size_t pixel = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
      // Smaller depth is nearer to the viewer. The strict comparison lets the triangle drawn first
      // keep the pixel on a tie, so the drawing order matters for coincident faces.
      if (z < depth[pixel]) {
        depth[pixel] = z;
        colour[pixel] = tri.colour;
      }
    }
  }
}

// The normal must have unit length. A face that neither light reaches keeps 0.28 of its colour;
// the three terms together can slightly exceed 1.
Rgb Shade(const Rgb& base, const Vec3d& normal, const Camera& camera) {
  // Lights fixed to the view: a key from the upper left, a weaker fill from the right.
  const Vec3d key = Normalized(camera.up * 0.8 - camera.right * 0.5 - camera.forward * 0.6);
  const Vec3d fill = Normalized(camera.right * 0.9 - camera.forward * 0.4);
  Vec3d n = normal;
  if (Dot(n, camera.forward) > 0) n = n * -1.0;  // light both sides of open pieces
  const double light = 0.28 + 0.62 * std::max(0.0, Dot(n, key)) + 0.22 * std::max(0.0, Dot(n, fill));
  return {base.r * light, base.g * light, base.b * light};
}

uint8_t ToByte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

}  // namespace

std::vector<uint8_t> RenderPreview(const std::vector<Fragment>& fragments, const PreviewOptions& options) {
  // The clamped sizes, not the requested ones, set the size of the returned buffer; EncodePng must
  // be given the same sizes.
  const int width = std::clamp(options.width, 1, kMaxPreviewSide);
  const int height = std::clamp(options.height, 1, kMaxPreviewSide);
  const int superWidth = width * 2, superHeight = height * 2;
  const Camera camera = MakeCamera();

  std::vector<Vec3d> all;
  for (const Fragment& f : fragments) all.insert(all.end(), f.mesh.points.begin(), f.mesh.points.end());
  const Vec3d centre = ComputeBox(all).Center();

  // Exploded positions in view coordinates (right, up, forward).
  std::vector<std::vector<Vec3d>> viewPoints(fragments.size());
  // Starting from an inverted range lets the first point set all four bounds.
  double minX = std::numeric_limits<double>::max(), maxX = -minX, minY = minX, maxY = -minX;
  for (size_t k = 0; k < fragments.size(); ++k) {
    // A centroid 2 units from the centre is pushed 0.9 further at explode 0.45. The whole fragment
    // shares one offset, so its shape is unchanged.
    const Vec3d offset = (Centroid(fragments[k].mesh) - centre) * options.explode;
    for (const Vec3d& p : fragments[k].mesh.points) {
      const Vec3d q = p + offset - centre;
      const Vec3d v{Dot(q, camera.right), Dot(q, camera.up), Dot(q, camera.forward)};
      minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
      minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
      viewPoints[k].push_back(v);
    }
  }
  // The tiny floor keeps the divisions below finite when the points have no extent along an axis,
  // or when there are no points.
  const double extentX = std::max(maxX - minX, 1e-300), extentY = std::max(maxY - minY, 1e-300);
  // One scale for both axes keeps proportions. At 1920 x 1440 with extents 4 by 2, the smaller
  // ratio is 480, giving 412.8 pixels per unit; the picture spans about 1651 pixels, leaving 7%
  // free on the left and right.
  const double pixelsPerUnit = 0.86 * std::min(superWidth / extentX, superHeight / extentY);
  const double midX = 0.5 * (minX + maxX), midY = 0.5 * (minY + maxY);

  std::vector<float> depth(static_cast<size_t>(superWidth) * static_cast<size_t>(superHeight),
                           std::numeric_limits<float>::infinity());
  std::vector<Rgb> colour(depth.size());
  for (int y = 0; y < superHeight; ++y) {
    const double t = static_cast<double>(y) / superHeight;
    const Rgb background{0.93 - 0.25 * t, 0.94 - 0.24 * t, 0.96 - 0.20 * t};
    std::fill(colour.begin() + static_cast<std::ptrdiff_t>(y) * superWidth,
              colour.begin() + static_cast<std::ptrdiff_t>(y + 1) * superWidth, background);
  }

  for (size_t k = 0; k < fragments.size(); ++k) {
    const Rgb base = FragmentColour(k);
    // Moves each component 55% of the way to white: 0.41 becomes about 0.74.
    const Rgb capBase{0.55 + 0.45 * base.r, 0.55 + 0.45 * base.g, 0.55 + 0.45 * base.b};
    const TriangleMesh& mesh = fragments[k].mesh;
    for (size_t t = 0; t < mesh.triangles.size(); ++t) {
      ScreenTriangle screen;
      std::array<Vec3d, 3> view;
      for (int c = 0; c < 3; ++c) {
        view[c] = viewPoints[k][static_cast<size_t>(mesh.triangles[t][c])];
        // Rows count downwards while view y points up, hence the minus sign for y.
        screen.corners[c] = {superWidth * 0.5 + (view[c].x - midX) * pixelsPerUnit,
                             superHeight * 0.5 - (view[c].y - midY) * pixelsPerUnit, view[c].z};
      }
      // The unexploded points serve here because moving a fragment does not turn its faces, and
      // Shade expects a normal in the same coordinates as the camera's vectors.
      const Vec3d& a = mesh.points[static_cast<size_t>(mesh.triangles[t][0])];
      const Vec3d normal = Cross(mesh.points[static_cast<size_t>(mesh.triangles[t][1])] - a,
                                 mesh.points[static_cast<size_t>(mesh.triangles[t][2])] - a);
      if (Length(normal) == 0.0) continue;
      const Vec3d worldNormal = Normalized(normal);
      // Flags may be fewer than triangles; a triangle without one is coloured as an ordinary face.
      const bool cap = t < fragments[k].capFlags.size() && fragments[k].capFlags[t];
      screen.colour = Shade(cap ? capBase : base, worldNormal, camera);
      Rasterize(screen, superWidth, superHeight, depth, colour);
    }
  }

  std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Rgb sum{0, 0, 0};
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const Rgb& s = colour[static_cast<size_t>(2 * y + dy) * static_cast<size_t>(superWidth) + static_cast<size_t>(2 * x + dx)];
          sum = {sum.r + s.r, sum.g + s.g, sum.b + s.b};
        }
      }
      uint8_t* out = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
      out[0] = ToByte(sum.r / 4), out[1] = ToByte(sum.g / 4), out[2] = ToByte(sum.b / 4);
    }
  }
  return rgb;
}

// Expects width * height * 3 bytes without row padding. The encoder's callback is a plain function
// pointer, so the lambda cannot capture and receives the output string through the context
// argument.
std::string EncodePng(const std::vector<uint8_t>& rgb, int width, int height) {
  std::string bytes;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
      },
      &bytes, width, height, 3, rgb.data(), width * 3);
  return bytes;
}

}  // namespace app
