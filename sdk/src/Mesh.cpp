/*
 * Stores a polygon mesh as points, a corner count for each face and one flat list of corner
 * vertices, and finds a face's corners through offsets_. Assign has to fill these first, since the
 * other methods index through the offsets it builds. ExtractFaces detaches faces by rewriting
 * corners in place, so corner positions, and the normals stored against them, stay valid. Normals
 * are kept as indices into a list of values, with -1 for a corner that has none.
 */
#include "headless/Mesh.h"

#include <algorithm>
#include <cstring>

namespace headless {

// All checks come before the first member is changed, so a false result leaves the old mesh
// intact. Each face needs at least three corners, the counts must add up to the connect list (4
// and 3 need 7 entries), and each entry must name an existing point.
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
  // These lists refer to faces and corners of the previous mesh and would point at the wrong ones
  // in the new mesh.
  extracted_.clear();
  normalValues_.clear();
  normalOfCorner_.clear();
  RebuildOffsets();
  return true;
}

// Each offset is the sum of the counts before it: counts 4, 3, 5 give offsets 0, 4, 7.
void MeshGeometry::RebuildOffsets() {
  offsets_.resize(polygonCounts.size());
  int offset = 0;
  for (size_t f = 0; f < polygonCounts.size(); ++f) {
    offsets_[f] = offset;
    offset += polygonCounts[f];
  }
}

// Newell's method: summing over all edges also copes with concave and slightly bent polygons,
// where a cross product at one corner could mislead. For the unit square (0,0), (1,0), (1,1),
// (0,1) at z = 0 the sum is (0,0,2), normalised to (0,0,1). The modulo supplies the closing edge.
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

// Take quads 0 1 2 3 and 1 4 5 2 and extract the second: vertices 1 and 2 are shared and get
// copies 6 and 7, so that face becomes 6 4 5 7. Vertices used by extracted faces alone keep their
// numbers.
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
  // Each shared vertex gets one copy, numbered in order of first use; the points
  // grow once, to their exact size. Normals are kept per corner, so they follow
  // the corner to its copy.
  std::vector<int> copyOf(points.size(), -1);
  std::vector<int> copied;
  for (int f = 0; f < NumPolygons(); ++f) {
    if (!inSet[f]) continue;
    for (int i = 0; i < polygonCounts[f]; ++i) {
      const int v = PolygonVertex(f, i);
      if (!usedOutside[v] || copyOf[v] >= 0) continue;
      // The points have not grown yet, so the new number is the old size plus the copies already
      // planned, which is where the append below puts it.
      copyOf[v] = static_cast<int>(points.size() + copied.size());
      copied.push_back(v);
    }
  }
  points.reserve(points.size() + copied.size());
  for (const int v : copied) points.push_back(points[static_cast<size_t>(v)]);
  for (int f = 0; f < NumPolygons(); ++f) {
    if (!inSet[f]) continue;
    for (int i = 0; i < polygonCounts[f]; ++i) {
      int& v = polygonConnects[offsets_[f] + i];
      // Each corner is rewritten once, so v still holds an old index here, within the size of both
      // lookup tables.
      if (usedOutside[v]) v = copyOf[v];
    }
  }
  // extracted_ gathers faces over repeated calls; the flags keep a face from being listed twice.
  std::vector<char> extractedBefore(polygonCounts.size(), 0);
  for (int f : extracted_) extractedBefore[static_cast<size_t>(f)] = 1;
  for (int f = 0; f < NumPolygons(); ++f) {
    if (inSet[f] && !extractedBefore[f]) extracted_.push_back(f);
  }
  std::sort(extracted_.begin(), extracted_.end());
}

namespace {

// Compares bits, not values, so 0.0 and -0.0 count as different and a shared entry returns exactly
// what was set.
bool SameBits(const MVector& a, const MVector& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// Only the last stored value is compared, which makes runs cheap: setting A, A, B stores two
// values, while A, B, A stores three. The face must be in range; MFnMesh::setFaceVertexNormal
// checks that.
void MeshGeometry::SetFaceVertexNormal(int face, int vertex, const MVector& normal) {
  if (normalOfCorner_.empty()) {
    normalOfCorner_.assign(polygonConnects.size(), -1);
    normalValues_.reserve(polygonCounts.size());  // flat faces: about one value each
  }
  if (normalValues_.empty() || !SameBits(normalValues_.back(), normal)) normalValues_.push_back(normal);
  const int value = static_cast<int>(normalValues_.size()) - 1;
  for (int corner = 0; corner < PolygonSize(face); ++corner) {
    if (PolygonVertex(face, corner) == vertex) normalOfCorner_[static_cast<size_t>(offsets_[face] + corner)] = value;
  }
}

// No value means no explicit normal was set, and the caller then chooses the fallback.
std::optional<MVector> MeshGeometry::FaceVertexNormal(int face, int vertex) const {
  if (normalOfCorner_.empty() || face < 0 || face >= NumPolygons()) return std::nullopt;
  for (int corner = 0; corner < PolygonSize(face); ++corner) {
    if (PolygonVertex(face, corner) != vertex) continue;
    const int value = normalOfCorner_[static_cast<size_t>(offsets_[face] + corner)];
    if (value >= 0) return normalValues_[static_cast<size_t>(value)];
  }
  return std::nullopt;
}

int MeshGeometry::NumFaceVertexNormals() const {
  if (normalOfCorner_.empty()) return 0;
  int count = 0;
  for (int face = 0; face < NumPolygons(); ++face) {
    for (int corner = 0; corner < PolygonSize(face); ++corner) {
      if (normalOfCorner_[static_cast<size_t>(offsets_[face] + corner)] < 0) continue;
      // A vertex twice on one polygon is one pair.
      bool earlier = false;
      for (int before = 0; before < corner; ++before) earlier = earlier || PolygonVertex(face, before) == PolygonVertex(face, corner);
      count += earlier ? 0 : 1;
    }
  }
  return count;
}

}  // namespace headless
