#include "headless/Mesh.h"

#include <algorithm>
#include <unordered_map>

namespace headless {

bool MeshGeometry::Assign(std::vector<MPoint> pts, std::vector<int> counts, std::vector<int> connects) {
  size_t total = 0;
  for (int c : counts) {
    if (c < 3) return false;
    total += static_cast<size_t>(c);
  }
  if (total != connects.size()) return false;
  for (int v : connects) {
    if (v < 0 || static_cast<size_t>(v) >= pts.size()) return false;
  }
  points = std::move(pts);
  polygonCounts = std::move(counts);
  polygonConnects = std::move(connects);
  extracted_.clear();
  normals_.clear();
  RebuildOffsets();
  return true;
}

void MeshGeometry::RebuildOffsets() {
  offsets_.resize(polygonCounts.size());
  int offset = 0;
  for (size_t f = 0; f < polygonCounts.size(); ++f) {
    offsets_[f] = offset;
    offset += polygonCounts[f];
  }
}

MVector MeshGeometry::PolygonNormal(int face, const std::vector<MPoint>& positions) const {
  MVector n;
  const int count = polygonCounts[face];
  for (int i = 0; i < count; ++i) {
    const MPoint& a = positions[PolygonVertex(face, i)];
    const MPoint& b = positions[PolygonVertex(face, (i + 1) % count)];
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
  }
  n.normalize();
  return n;
}

void MeshGeometry::ExtractFaces(const std::vector<int>& faces) {
  std::vector<char> inSet(polygonCounts.size(), 0);
  for (int f : faces) {
    if (f >= 0 && f < NumPolygons()) inSet[f] = 1;
  }
  // A vertex used on both sides of the split gets one copy for the extracted faces.
  std::vector<char> usedOutside(points.size(), 0);
  for (int f = 0; f < NumPolygons(); ++f) {
    if (inSet[f]) continue;
    for (int i = 0; i < polygonCounts[f]; ++i) usedOutside[PolygonVertex(f, i)] = 1;
  }
  std::unordered_map<int, int> copies;
  for (int f = 0; f < NumPolygons(); ++f) {
    if (!inSet[f]) continue;
    for (int i = 0; i < polygonCounts[f]; ++i) {
      int& v = polygonConnects[offsets_[f] + i];
      if (!usedOutside[v]) continue;
      auto [it, fresh] = copies.try_emplace(v, static_cast<int>(points.size()));
      if (fresh) points.push_back(points[v]);
      if (auto normal = normals_.extract({f, v})) {
        normal.key().second = it->second;
        normals_.insert(std::move(normal));
      }
      v = it->second;
    }
  }
  std::vector<char> extractedBefore(polygonCounts.size(), 0);
  for (int f : extracted_) extractedBefore[static_cast<size_t>(f)] = 1;
  for (int f = 0; f < NumPolygons(); ++f) {
    if (inSet[f] && !extractedBefore[f]) extracted_.push_back(f);
  }
  std::sort(extracted_.begin(), extracted_.end());
}

void MeshGeometry::SetFaceVertexNormal(int face, int vertex, const MVector& normal) {
  normals_[{face, vertex}] = normal;
}

std::optional<MVector> MeshGeometry::FaceVertexNormal(int face, int vertex) const {
  const auto found = normals_.find({face, vertex});
  if (found == normals_.end()) return std::nullopt;
  return found->second;
}

}  // namespace headless
