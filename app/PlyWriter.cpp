// Binary little-endian PLY: every fragment's points once, as 32-bit floats,
// then every fragment's triangles as indices into them, fragment after
// fragment (exterior, then interior triangles). Fragments share no vertex, so
// a reader that joins faces by index gets each fragment closed and apart from
// its neighbours (one loose part per fragment); --split gives one file per
// fragment.
//
// The vertices carry no normals: PLY has one normal per vertex, so the hard
// edges of the caps would split every rim point into several vertices and open
// the fragments by index again. Readers shade from the faces instead. PLY has
// no materials or objects either.
#include <cstdint>
#include <cstring>
#include <string>

#include "app/ExitCodes.h"
#include "app/Writers.h"

namespace app {
namespace {

// Position records of a fragment: three floats each.
std::string VertexRecords(const ShadedFragment& fragment) {
  std::string bytes(fragment.positions.size() * 3 * sizeof(float), '\0');
  char* at = bytes.data();
  for (const Vec3d& p : fragment.positions) {
    const float values[3] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    std::memcpy(at, values, sizeof values);
    at += sizeof values;
  }
  return bytes;
}

// Face records of a fragment, its points numbered from firstVertex.
std::string FaceRecords(const ShadedFragment& fragment, int64_t firstVertex) {
  constexpr size_t kRecord = 1 + 3 * sizeof(int32_t);
  std::string bytes((fragment.exterior.triangles.size() + fragment.interior.triangles.size()) * kRecord, '\0');
  char* at = bytes.data();
  for (const ShadedPart* part : {&fragment.exterior, &fragment.interior}) {
    for (const auto& t : part->triangles) {
      *at = 3;
      for (int c = 0; c < 3; ++c) {
        const int32_t index = static_cast<int32_t>(firstVertex + t[c]);
        std::memcpy(at + 1 + 4 * c, &index, sizeof index);
      }
      at += kRecord;
    }
  }
  return bytes;
}

}  // namespace

void WritePly(BufferedOutput& out, const ShadedFragments& fragments, int threads) {
  const size_t vertexCount = fragments.PointCount();
  if (vertexCount > static_cast<size_t>(INT32_MAX)) {
    throw AppError(kExitOutput, "cannot write PLY: more than 2^31 points");
  }
  out.Append("ply\nformat binary_little_endian 1.0\n");
  out.Append("comment klastor: " + std::to_string(fragments.size()) +
             (fragments.size() == 1 ? " fragment\n" : " fragments\n"));
  out.Append("element vertex " + std::to_string(vertexCount) + "\n");
  out.Append("property float x\nproperty float y\nproperty float z\n");
  out.Append("element face " + std::to_string(fragments.TriangleCount()) + "\n");
  out.Append("property list uchar int vertex_indices\nend_header\n");

  fragments.Map<std::string>(
      threads, [](const ShadedFragment& fragment, size_t) { return VertexRecords(fragment); },
      [&](const std::string& bytes) { out.Append(bytes); });
  std::vector<int64_t> firstVertex(1, 0);
  firstVertex.reserve(fragments.size() + 1);
  fragments.ForEachPointCount([&](size_t points) { firstVertex.push_back(firstVertex.back() + static_cast<int64_t>(points)); });
  fragments.Map<std::string>(
      threads, [&](const ShadedFragment& fragment, size_t k) { return FaceRecords(fragment, firstVertex[k]); },
      [&](const std::string& bytes) { out.Append(bytes); });
}

}  // namespace app
