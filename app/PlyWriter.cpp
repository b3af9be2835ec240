// Binary little-endian PLY: all fragments in one vertex and face list,
// positions absolute as 32-bit floats. PLY has no materials or objects;
// --split gives one file per fragment.
//
// The layout is that of Assimp's "plyb" exporter (ExportWithAssimp), which
// first gathers the meshes by material: every fragment's exterior, then every
// fragment's interior, each part's vertices and triangles kept in order.
#include <assimp/version.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "app/Writers.h"

namespace app {
namespace {

const ShadedPart& PartOf(const ShadedFragment& fragment, int material) {
  return material == 0 ? fragment.exterior : fragment.interior;
}

ShadedPart& PartOfMutable(ShadedFragment& fragment, int material) {
  return material == 0 ? fragment.exterior : fragment.interior;
}

// The vertex records of a part: position and normal as six floats.
std::string VertexRecords(const ShadedPart& part) {
  std::string bytes;
  if (part.triangles.empty()) return bytes;
  bytes.reserve(part.positions.size() * 6 * sizeof(float));
  for (size_t v = 0; v < part.positions.size(); ++v) {
    const Vec3d& p = part.positions[v];
    const Vec3d& n = part.normals[v];
    const float values[6] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z),
                             static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)};
    bytes.append(reinterpret_cast<const char*>(values), sizeof values);
  }
  return bytes;
}

}  // namespace

void WritePly(BufferedOutput& out, const ShadedFragments& fragments, int threads) {
  size_t vertexCount = 0, faceCount = 0;
  fragments.Map<std::pair<size_t, size_t>>(
      threads,
      [](const ShadedFragment& fragment, size_t) {
        std::pair<size_t, size_t> counts{0, 0};
        for (int material = 0; material < 2; ++material) {
          const ShadedPart& part = PartOf(fragment, material);
          if (part.triangles.empty()) continue;
          counts.first += part.positions.size();
          counts.second += part.triangles.size();
        }
        return counts;
      },
      [&](const std::pair<size_t, size_t>& counts) {
        vertexCount += counts.first;
        faceCount += counts.second;
      });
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

  // Material-major order: one pass over the fragments per material and list.
  for (int material = 0; material < 2; ++material) {
    fragments.Map<std::string>(
        threads, [material](const ShadedFragment& fragment, size_t) { return VertexRecords(PartOf(fragment, material)); },
        [&](const std::string& bytes) { out.Append(bytes); });
  }
  int32_t firstVertex = 0;
  for (int material = 0; material < 2; ++material) {
    // The triangles are numbered here, in file order, from the vertices before.
    fragments.Map<ShadedPart>(
        threads, [material](ShadedFragment& fragment, size_t) { return std::move(PartOfMutable(fragment, material)); },
        [&](const ShadedPart& part) {
          if (part.triangles.empty()) return;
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
        });
  }
}

}  // namespace app
