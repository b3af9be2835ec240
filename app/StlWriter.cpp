// Binary STL: all fragments as one triangle list, fragment after fragment
// (exterior, then interior triangles), positions absolute as 32-bit floats and
// each triangle with its facet normal. STL has no materials, objects or
// indices; every point of a fragment is written from the same double, so its
// corners are bit-identical floats and a reader that welds by exact position
// gets each fragment closed. Such a reader also joins touching fragments where
// they share points (STL cannot keep them apart): --split gives one file per
// fragment, and the other formats keep fragments apart by index.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/Writers.h"

namespace app {
namespace {

// A fragment's triangle records: normal, three corners, attribute byte count.
std::string TriangleRecords(const ShadedFragment& fragment) {
  constexpr size_t kRecord = 12 * sizeof(float) + 2;
  std::string bytes((fragment.exterior.triangles.size() + fragment.interior.triangles.size()) * kRecord, '\0');
  char* at = bytes.data();
  for (const ShadedPart* part : {&fragment.exterior, &fragment.interior}) {
    for (size_t t = 0; t < part->triangles.size(); ++t) {
      const auto& tri = part->triangles[t];
      const Vec3d& a = fragment.positions[static_cast<size_t>(tri[0])];
      const Vec3d& b = fragment.positions[static_cast<size_t>(tri[1])];
      const Vec3d& c = fragment.positions[static_cast<size_t>(tri[2])];
      // Caps carry their face normal already; the smooth surface's corner
      // normals are not the facet's.
      Vec3d normal = part == &fragment.interior ? fragment.normals[static_cast<size_t>(part->cornerNormals[t][0])]
                                                : Cross(b - a, c - a);
      const double length = Length(normal);
      normal = length > 0.0 ? normal / length : Vec3d{};
      float record[12];
      const Vec3d* values[4] = {&normal, &a, &b, &c};
      for (int v = 0; v < 4; ++v) {
        record[3 * v] = static_cast<float>(values[v]->x);
        record[3 * v + 1] = static_cast<float>(values[v]->y);
        record[3 * v + 2] = static_cast<float>(values[v]->z);
      }
      std::memcpy(at, record, sizeof record);  // the attribute byte count stays 0
      at += kRecord;
    }
  }
  return bytes;
}

}  // namespace

void WriteStl(BufferedOutput& out, const ShadedFragments& fragments, int threads) {
  // Not "solid ...": readers take a header that starts so for ASCII STL.
  char header[80] = {};
  const std::string title = "klastor: " + std::to_string(fragments.size()) +
                            (fragments.size() == 1 ? " fragment" : " fragments");
  std::memcpy(header, title.data(), std::min(title.size(), sizeof header));
  out.Append(header, sizeof header);
  out.AppendBinary(static_cast<uint32_t>(fragments.TriangleCount()));
  fragments.Map<std::string>(
      threads, [](const ShadedFragment& fragment, size_t) { return TriangleRecords(fragment); },
      [&](const std::string& bytes) { out.Append(bytes); });
}

}  // namespace app
