// Binary STL: all fragments as one triangle list, positions absolute as 32-bit
// floats. STL has no materials, objects or shared vertices; --split gives one
// file per fragment.
//
// The layout is that of Assimp's "stlb" exporter (ExportWithAssimp): the
// triangles gathered by material (every fragment's exterior, then every
// fragment's interior), each with the normalised sum of its corner normals in
// float arithmetic, as aiVector3D computes it.
#include <assimp/types.h>
#include <cstdint>
#include <string>

#include "app/Writers.h"

namespace app {
namespace {

aiVector3D ToFloat(const Vec3d& v) {
  return aiVector3D(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

// A part's triangle records: normal, three corners, attribute byte count.
std::string TriangleRecords(const ShadedPart& part) {
  std::string bytes;
  bytes.reserve(part.triangles.size() * 50);
  for (const auto& t : part.triangles) {
    aiVector3D normal;
    for (int c = 0; c < 3; ++c) normal += ToFloat(part.normals[static_cast<size_t>(t[c])]);
    normal.Normalize();
    float record[12] = {normal.x, normal.y, normal.z};
    for (int c = 0; c < 3; ++c) {
      const aiVector3D p = ToFloat(part.positions[static_cast<size_t>(t[c])]);
      record[3 + 3 * c] = p.x;
      record[4 + 3 * c] = p.y;
      record[5 + 3 * c] = p.z;
    }
    bytes.append(reinterpret_cast<const char*>(record), sizeof record);
    bytes.append(2, '\0');  // attribute byte count
  }
  return bytes;
}

}  // namespace

void WriteStl(BufferedOutput& out, const ShadedFragments& fragments, int threads) {
  char header[80] = "AssimpScene";
  out.Append(header, sizeof header);
  out.AppendBinary(static_cast<uint32_t>(fragments.TriangleCount()));
  // Material-major order: one pass over the fragments per material.
  for (int material = 0; material < 2; ++material) {
    fragments.Map<std::string>(
        threads,
        [material](const ShadedFragment& fragment, size_t) {
          return TriangleRecords(material == 0 ? fragment.exterior : fragment.interior);
        },
        [&](const std::string& bytes) { out.Append(bytes); });
  }
}

}  // namespace app
