// Wavefront OBJ and its material library, written by hand: the Assimp exporter
// groups by mesh with "g" rather than one "o" per fragment and prints only six
// significant digits, so it cannot give the objects and the precision wanted.
//
// Each fragment's "o" block lists its points once ("v") and its distinct
// normals ("vn"), then per material a "usemtl" and faces "f p//n ..." that name
// a point and a normal per corner, so that a reader joining faces by index gets
// every fragment closed, while points never shared between fragments keep
// touching fragments apart. Positions are written as the shortest text that
// reads back to the same double, normals with 7 significant digits; -0 is
// written as 0. Numbers are formatted with std::to_chars straight into memory.
//
// With the input's surface attributes a block also lists its distinct UVs
// ("vt", shortest text like positions), faces name "p/t/n", and the surface
// is written in runs of one input material under that material's name.
//
// Each block is formatted on its own, from the numbers of its first point and
// normal (on a worker thread when there are any).
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>

#include "app/Writers.h"

namespace app {
namespace {

// Longest lines: "vn " and three doubles of at most 24 characters with their
// separators; a face line of six 20-digit indices.
constexpr size_t kMaxVertexLine = 80;
constexpr size_t kMaxFaceLine = 140;

char* PutPosition(char* at, double value) {
  return std::to_chars(at, at + 32, value == 0.0 ? 0.0 : value).ptr;
}

char* PutNormalComponent(char* at, double value) {
  return std::to_chars(at, at + 32, value == 0.0 ? 0.0 : value, std::chars_format::general, 7).ptr;
}

// One "tag x y z" line with each component written by put.
char* PutLine(char* at, std::string_view tag, const Vec3d& v, char* (*put)(char*, double)) {
  at = std::copy(tag.begin(), tag.end(), at);
  at = put(at, v.x);
  *at++ = ' ';
  at = put(at, v.y);
  *at++ = ' ';
  at = put(at, v.z);
  *at++ = '\n';
  return at;
}

// Formatted text of known greatest length, in storage that is not cleared first.
struct Text {
  std::unique_ptr<char[]> bytes;
  size_t size = 0;
  std::string_view View() const { return {bytes.get(), size}; }
};

// Points and normals a fragment's block adds, and so how far the next block's numbers move.
struct Counts {
  long long points = 0;
  long long normals = 0;
  long long uvs = 0;
};

Counts CountsOf(const ShadedFragment& fragment) {
  return {static_cast<long long>(fragment.positions.size()), static_cast<long long>(fragment.normals.size()),
          static_cast<long long>(fragment.uvs.size())};
}

// The name a triangle's material goes by in the file.
std::string_view MaterialName(const ShadedPart& part, size_t t, std::string_view own,
                              const attributes::SurfaceAttributes* surface) {
  if (part.materials.empty() || !surface) return own;
  const int32_t m = part.materials[t];
  return m >= 0 && static_cast<size_t>(m) < surface->materials.size() ? std::string_view(surface->materials[static_cast<size_t>(m)].name)
                                                                        : own;
}

// One "o" block; OBJ numbers points and normals from 1 over the whole file.
Text FormatBlock(const ShadedFragment& fragment, const Counts& first, const attributes::SurfaceAttributes* surface) {
  const ShadedPart* parts[2] = {&fragment.exterior, &fragment.interior};
  const std::string_view materials[2] = {"exterior", "interior"};
  size_t bound = fragment.name.size() + 3 +
                 (fragment.positions.size() + fragment.normals.size() + fragment.uvs.size()) * kMaxVertexLine;
  for (const ShadedPart* part : parts) {
    // A "usemtl" line per triangle at most, each of a name's length.
    size_t longestName = 16;
    if (!part->materials.empty() && surface) {
      for (const auto& m : surface->materials) longestName = std::max(longestName, m.name.size() + 16);
    }
    bound += part->triangles.size() * (kMaxFaceLine + 3 * 22 + (part->materials.empty() ? 0 : longestName)) + longestName;
  }
  Text text;
  text.bytes.reset(new char[bound]);
  char* const begin = text.bytes.get();
  char* at = begin;
  const auto put = [&at](std::string_view s) { at = std::copy(s.begin(), s.end(), at); };
  put("o ");
  put(fragment.name);
  put("\n");
  for (const Vec3d& p : fragment.positions) at = PutLine(at, "v ", p, PutPosition);
  for (const Vec3d& n : fragment.normals) at = PutLine(at, "vn ", n, PutNormalComponent);
  for (const attributes::Uv& uv : fragment.uvs) {
    put("vt ");
    at = PutPosition(at, uv.u);
    *at++ = ' ';
    at = PutPosition(at, uv.v);
    *at++ = '\n';
  }
  for (int material = 0; material < 2; ++material) {
    const ShadedPart& part = *parts[material];
    const bool withUvs = !part.cornerUvs.empty();
    std::string_view current;
    for (size_t t = 0; t < part.triangles.size(); ++t) {
      const std::string_view name = MaterialName(part, t, materials[material], surface);
      if (t == 0 || name != current) {
        put("usemtl ");
        put(name);
        put("\n");
        current = name;
      }
      *at++ = 'f';
      for (int c = 0; c < 3; ++c) {
        *at++ = ' ';
        at = std::to_chars(at, at + 24, first.points + part.triangles[t][c]).ptr;
        *at++ = '/';
        if (withUvs) at = std::to_chars(at, at + 24, first.uvs + part.cornerUvs[t][c]).ptr;
        *at++ = '/';
        at = std::to_chars(at, at + 24, first.normals + part.cornerNormals[t][c]).ptr;
      }
      *at++ = '\n';
    }
  }
  text.size = static_cast<size_t>(at - begin);
  return text;
}

}  // namespace

void WriteObj(BufferedOutput& out, const ShadedFragments& fragments, const std::string& mtlFileName, int threads) {
  out.Append("# klastor: " + std::to_string(fragments.size()) + (fragments.size() == 1 ? " fragment\n" : " fragments\n"));
  out.Append("mtllib " + mtlFileName + "\n");
  // A first pass gives each block the numbers of its first point and normal,
  // so that the second can format every block on its own.
  std::vector<Counts> first(1, Counts{1, 1, 1});
  first.reserve(fragments.size() + 1);
  fragments.Map<Counts>(
      threads, [](const ShadedFragment& fragment, size_t) { return CountsOf(fragment); },
      [&](const Counts& counts) {
        first.push_back({first.back().points + counts.points, first.back().normals + counts.normals,
                         first.back().uvs + counts.uvs});
      });
  fragments.Map<Text>(
      threads, [&](const ShadedFragment& fragment, size_t k) { return FormatBlock(fragment, first[k], fragments.surface()); },
      [&](const Text& block) { out.Append(block.View()); });
}

namespace {

// The map's path as seen from folder: relative where both are on one tree, the
// map's own path otherwise.
std::string MapPathFrom(const std::filesystem::path& map, const std::filesystem::path& folder) {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::absolute(folder.empty() ? "." : folder, error).lexically_normal();
  if (error) return map.string();
  const std::filesystem::path relative = map.lexically_relative(base);
  return relative.empty() ? map.string() : relative.generic_string();
}

void PutColour(std::string& text, const char* tag, const std::array<double, 3>& colour) {
  text += tag;
  char digits[32];
  for (const double c : colour) {
    text += ' ';
    text.append(digits, std::to_chars(digits, digits + sizeof digits, c, std::chars_format::general, 6).ptr);
  }
  text += '\n';
}

}  // namespace

std::string EncodeMtl(const attributes::SurfaceAttributes* surface, const std::filesystem::path& folder) {
  const std::string interior = "newmtl interior\nKd 0.85 0.42 0.28\n";
  if (!surface || surface->empty()) return "# klastor fragment materials\nnewmtl exterior\nKd 0.78 0.76 0.72\n" + interior;
  // A map only embedded in the input has no file to name, and none is written unasked.
  std::string text = "# klastor fragment materials: the input's, and the cut faces'\n";
  for (const attributes::SurfaceMaterial& material : surface->materials) {
    text += "newmtl " + material.name + "\n";
    PutColour(text, "Kd", material.diffuse);
    if (!material.texturePath.empty()) text += "map_Kd " + MapPathFrom(material.texturePath, folder) + "\n";
  }
  // "exterior" stays for what has no material of the input's (the hulls that
  // share a split output's library); an input that names its own "exterior" or
  // "interior" (the tool's own fragments, fractured again) keeps its definition.
  const auto named = [surface](const std::string& name) {
    return std::any_of(surface->materials.begin(), surface->materials.end(),
                       [&name](const attributes::SurfaceMaterial& m) { return m.name == name; });
  };
  if (!named("exterior")) text += "newmtl exterior\nKd 0.78 0.76 0.72\n";
  return named("interior") ? text : text + interior;
}

}  // namespace app
