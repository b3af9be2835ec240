// Wavefront OBJ and its material library, written by hand: the Assimp exporter
// groups by mesh with "g" rather than one "o" per fragment and prints only six
// significant digits, so it cannot give the objects and the precision wanted.
// Positions are written as the shortest text that reads back to the same double,
// normals with 7 significant digits; -0 is written as 0. Numbers are formatted
// with std::to_chars straight into memory.
//
// Each fragment's "o" block is formatted on its own, from the number of its
// first vertex (on a worker thread when there are any).
#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string_view>

#include "app/Writers.h"

namespace app {
namespace {

// Longest lines: "vn " and three doubles of at most 24 characters with their
// separators; a face line of six 20-digit indices.
constexpr size_t kMaxVertexLine = 80;
constexpr size_t kMaxFaceLine = 160;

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

bool SameBits(const Vec3d& a, const Vec3d& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Formatted text of known greatest length, in storage that is not cleared first.
struct Text {
  std::unique_ptr<char[]> bytes;
  size_t size = 0;
  std::string_view View() const { return {bytes.get(), size}; }
};

// Vertices a fragment's block adds, and so how far the next block's numbers move.
long long VertexCount(const ShadedFragment& fragment) {
  long long count = 0;
  for (const ShadedPart* part : {&fragment.exterior, &fragment.interior}) {
    if (!part->triangles.empty()) count += static_cast<long long>(part->positions.size());
  }
  return count;
}

// One "o" block: per non-empty part its "v" and "vn" lines, "usemtl" and faces.
// Vertex numbers start at firstVertex (OBJ counts from 1; normals are kept in
// step with the vertices). A normal bit-identical to the one before (a flat part
// repeats each normal three times) is copied from the line before rather than
// formatted again.
Text FormatBlock(const ShadedFragment& fragment, long long firstVertex) {
  const ShadedPart* parts[2] = {&fragment.exterior, &fragment.interior};
  const std::string_view materials[2] = {"exterior", "interior"};
  size_t bound = fragment.name.size() + 3;
  for (const ShadedPart* part : parts) {
    bound += (part->positions.size() + part->normals.size()) * kMaxVertexLine + part->triangles.size() * kMaxFaceLine + 16;
  }
  Text text;
  text.bytes.reset(new char[bound]);
  char* const begin = text.bytes.get();
  char* at = begin;
  const auto put = [&at](std::string_view s) { at = std::copy(s.begin(), s.end(), at); };
  put("o ");
  put(fragment.name);
  put("\n");
  for (int material = 0; material < 2; ++material) {
    const ShadedPart& part = *parts[material];
    if (part.triangles.empty()) continue;
    for (const Vec3d& p : part.positions) at = PutLine(at, "v ", p, PutPosition);
    const char* previousLine = nullptr;
    size_t previousLength = 0;
    for (size_t i = 0; i < part.normals.size(); ++i) {
      char* const line = at;
      if (previousLine && SameBits(part.normals[i], part.normals[i - 1])) {
        at = std::copy(previousLine, previousLine + previousLength, at);
      } else {
        at = PutLine(at, "vn ", part.normals[i], PutNormalComponent);
      }
      previousLine = line;
      previousLength = static_cast<size_t>(at - line);
    }
    put("usemtl ");
    put(materials[material]);
    put("\n");
    for (const auto& t : part.triangles) {
      *at++ = 'f';
      for (int c = 0; c < 3; ++c) {
        *at++ = ' ';
        char* const digits = at;
        at = std::to_chars(at, at + 24, firstVertex + t[c]).ptr;
        *at++ = '/';
        *at++ = '/';
        at = std::copy(digits, at - 2, at);
      }
      *at++ = '\n';
    }
    firstVertex += static_cast<long long>(part.positions.size());
  }
  text.size = static_cast<size_t>(at - begin);
  return text;
}

}  // namespace

void WriteObj(BufferedOutput& out, const ShadedFragments& fragments, const std::string& mtlFileName, int threads) {
  out.Append("# klastor: " + std::to_string(fragments.size()) + " fragments\n");
  out.Append("mtllib " + mtlFileName + "\n");
  // A first pass gives each block the number of its first vertex, so that the
  // second can format every block on its own.
  std::vector<long long> firstVertex(1, 1);
  firstVertex.reserve(fragments.size() + 1);
  fragments.Map<long long>(
      threads, [](const ShadedFragment& fragment, size_t) { return VertexCount(fragment); },
      [&](long long vertices) { firstVertex.push_back(firstVertex.back() + vertices); });
  fragments.Map<Text>(
      threads, [&](const ShadedFragment& fragment, size_t k) { return FormatBlock(fragment, firstVertex[k]); },
      [&](const Text& block) { out.Append(block.View()); });
}

std::string EncodeMtl() {
  return "# klastor fragment materials\n"
         "newmtl exterior\n"
         "Kd 0.78 0.76 0.72\n"
         "newmtl interior\n"
         "Kd 0.85 0.42 0.28\n";
}

}  // namespace app
