// Wavefront OBJ and its material library, written by hand: the Assimp exporter
// groups by mesh with "g" rather than one "o" per fragment and prints only six
// significant digits, so it cannot give the objects and the precision wanted.
// Positions are written as the shortest text that reads back to the same double,
// normals with 7 significant digits; -0 is written as 0. Numbers are formatted
// with std::to_chars straight into the output's buffer.
#include <charconv>

#include "app/Writers.h"

namespace app {
namespace {

// Longest text of one line's numbers: three doubles of at most 24 characters,
// three face corners of two 20-digit indices each, and the separators.
static_assert(BufferedOutput::kMaxReserve >= 256);

char* PutPosition(char* at, double value) {
  return std::to_chars(at, at + 32, value == 0.0 ? 0.0 : value).ptr;
}

char* PutNormalComponent(char* at, double value) {
  return std::to_chars(at, at + 32, value == 0.0 ? 0.0 : value, std::chars_format::general, 7).ptr;
}

// One "tag x y z" line with each component written by put.
void PutLine(BufferedOutput& out, std::string_view tag, const Vec3d& v, char* (*put)(char*, double)) {
  char* const begin = out.Reserve(256);
  char* at = std::copy(tag.begin(), tag.end(), begin);
  at = put(at, v.x);
  *at++ = ' ';
  at = put(at, v.y);
  *at++ = ' ';
  at = put(at, v.z);
  *at++ = '\n';
  out.Advance(static_cast<size_t>(at - begin));
}

void PutPart(BufferedOutput& out, const ShadedPart& part, std::string_view material, long long& firstVertex) {
  if (part.triangles.empty()) return;
  for (const Vec3d& p : part.positions) PutLine(out, "v ", p, PutPosition);
  for (const Vec3d& n : part.normals) PutLine(out, "vn ", n, PutNormalComponent);
  out.Append("usemtl ");
  out.Append(material);
  out.Append('\n');
  for (const auto& t : part.triangles) {
    char* const begin = out.Reserve(256);
    char* at = begin;
    *at++ = 'f';
    for (int c = 0; c < 3; ++c) {
      const long long index = firstVertex + t[c];
      *at++ = ' ';
      char* const digits = at;
      at = std::to_chars(at, at + 24, index).ptr;
      *at++ = '/';
      *at++ = '/';
      at = std::copy(digits, at - 2, at);
    }
    *at++ = '\n';
    out.Advance(static_cast<size_t>(at - begin));
  }
  firstVertex += static_cast<long long>(part.positions.size());
}

}  // namespace

ObjStream::ObjStream(BufferedOutput& out, size_t fragmentCount, const std::string& mtlFileName) : out_(out) {
  out_.Append("# klastor: " + std::to_string(fragmentCount) + " fragments\n");
  out_.Append("mtllib " + mtlFileName + "\n");
}

void ObjStream::Add(const ShadedFragment& fragment) {
  out_.Append("o " + fragment.name + "\n");
  PutPart(out_, fragment.exterior, "exterior", firstVertex_);
  PutPart(out_, fragment.interior, "interior", firstVertex_);
}

void WriteObj(BufferedOutput& out, const std::vector<ShadedFragment>& fragments, const std::string& mtlFileName) {
  ObjStream obj(out, fragments.size(), mtlFileName);
  for (const ShadedFragment& fragment : fragments) obj.Add(fragment);
}

std::string EncodeMtl() {
  return "# klastor fragment materials\n"
         "newmtl exterior\n"
         "Kd 0.78 0.76 0.72\n"
         "newmtl interior\n"
         "Kd 0.85 0.42 0.28\n";
}

}  // namespace app
