// Wavefront OBJ and its material library, written by hand: the Assimp exporter
// groups by mesh with "g" rather than one "o" per fragment and prints only six
// significant digits, so it cannot give the objects and the precision wanted.
// Positions are written as the shortest text that reads back to the same double.
#include <charconv>

#include "app/Writers.h"

namespace app {
namespace {

void AppendNumber(std::string& out, double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value == 0.0 ? 0.0 : value);
  out.append(buffer, result.ptr);
}

void AppendNormalComponent(std::string& out, double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value == 0.0 ? 0.0 : value,
                                    std::chars_format::general, 7);
  out.append(buffer, result.ptr);
}

// One "tag x y z" line with each component written by appendNumber.
void AppendLine(std::string& out, const char* tag, const Vec3d& v, void (*appendNumber)(std::string&, double)) {
  out += tag;
  appendNumber(out, v.x);
  out += ' ';
  appendNumber(out, v.y);
  out += ' ';
  appendNumber(out, v.z);
  out += '\n';
}

void AppendPart(std::string& out, const ShadedPart& part, const char* material, int& firstVertex) {
  if (part.triangles.empty()) return;
  for (const Vec3d& p : part.positions) AppendLine(out, "v ", p, AppendNumber);
  for (const Vec3d& n : part.normals) AppendLine(out, "vn ", n, AppendNormalComponent);
  out += "usemtl ";
  out += material;
  out += '\n';
  for (const auto& t : part.triangles) {
    out += 'f';
    for (int c = 0; c < 3; ++c) {
      const std::string index = std::to_string(firstVertex + t[c]);
      out += ' ' + index + "//" + index;
    }
    out += '\n';
  }
  firstVertex += static_cast<int>(part.positions.size());
}

}  // namespace

std::string EncodeObj(const std::vector<ShadedFragment>& fragments, const std::string& mtlFileName) {
  std::string out = "# klastor: " + std::to_string(fragments.size()) + " fragments\n";
  out += "mtllib " + mtlFileName + "\n";
  int firstVertex = 1;  // OBJ counts vertices (and normals, kept in step) from 1 across the file
  for (const ShadedFragment& fragment : fragments) {
    out += "o " + fragment.name + "\n";
    AppendPart(out, fragment.exterior, "exterior", firstVertex);
    AppendPart(out, fragment.interior, "interior", firstVertex);
  }
  return out;
}

std::string EncodeMtl() {
  return "# klastor fragment materials\n"
         "newmtl exterior\n"
         "Kd 0.78 0.76 0.72\n"
         "newmtl interior\n"
         "Kd 0.85 0.42 0.28\n";
}

}  // namespace app
