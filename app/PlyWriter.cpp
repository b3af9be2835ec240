// Binary little-endian PLY: all fragments in one vertex and face list,
// positions absolute as 32-bit floats. PLY has no materials or objects;
// --split gives one file per fragment.
//
// The layout is that of Assimp's "plyb" exporter (ExportWithAssimp), which
// first gathers the meshes by material: every fragment's exterior, then every
// fragment's interior, each part's vertices and triangles kept in order.
#include <assimp/version.h>
#include <cstdint>

#include "app/Writers.h"

namespace app {
namespace {

const ShadedPart& PartOf(const ShadedFragment& fragment, int material) {
  return material == 0 ? fragment.exterior : fragment.interior;
}

}  // namespace

void WritePly(BufferedOutput& out, const std::vector<ShadedFragment>& fragments) {
  size_t vertexCount = 0, faceCount = 0;
  for (const ShadedFragment& fragment : fragments) {
    for (int material = 0; material < 2; ++material) {
      const ShadedPart& part = PartOf(fragment, material);
      if (part.triangles.empty()) continue;
      vertexCount += part.positions.size();
      faceCount += part.triangles.size();
    }
  }
  out.Append("ply\nformat binary_little_endian 1.0\n");
  out.Append("comment Created by Open Asset Import Library - http://assimp.sf.net (v" +
             std::to_string(aiGetVersionMajor()) + "." + std::to_string(aiGetVersionMinor()) + "." +
             std::to_string(aiGetVersionRevision()) + ")\n");
  out.Append("element vertex " + std::to_string(vertexCount) + "\n");
  out.Append("property float x\nproperty float y\nproperty float z\n");
  // Normals are declared only when some mesh has them: every part but none at all.
  if (faceCount > 0) out.Append("property float nx\nproperty float ny\nproperty float nz\n");
  out.Append("element face " + std::to_string(faceCount) + "\n");
  out.Append("property list uchar int vertex_index\nend_header\n");

  for (int material = 0; material < 2; ++material) {
    for (const ShadedFragment& fragment : fragments) {
      const ShadedPart& part = PartOf(fragment, material);
      if (part.triangles.empty()) continue;
      for (size_t v = 0; v < part.positions.size(); ++v) {
        const Vec3d& p = part.positions[v];
        const Vec3d& n = part.normals[v];
        const float values[6] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z),
                                 static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)};
        out.Append(reinterpret_cast<const char*>(values), sizeof values);
      }
    }
  }
  int32_t firstVertex = 0;
  for (int material = 0; material < 2; ++material) {
    for (const ShadedFragment& fragment : fragments) {
      const ShadedPart& part = PartOf(fragment, material);
      if (part.triangles.empty()) continue;
      for (const auto& t : part.triangles) {
        char face[13];
        face[0] = 3;
        for (int c = 0; c < 3; ++c) {
          const int32_t index = firstVertex + t[c];
          std::memcpy(face + 1 + 4 * c, &index, sizeof index);
        }
        out.Append(face, sizeof face);
      }
      firstVertex += static_cast<int32_t>(part.positions.size());
    }
  }
}

}  // namespace app
