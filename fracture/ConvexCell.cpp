#include "fracture/ConvexCell.h"

#include <algorithm>
#include <utility>

namespace {

enum Side : int8_t { kBelow = -1, kOn = 0, kAbove = 1 };

double Distance(const MPlane& plane, const Vec3d& p) { return plane.directedDistance(MVector(p.x, p.y, p.z)); }

uint64_t EdgeKey(int32_t a, int32_t b) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}

// The vertex a merge chain ends at.
int32_t Resolve(const std::vector<int32_t>& mergedInto, int32_t v) {
  while (mergedInto[static_cast<size_t>(v)] != v) v = mergedInto[static_cast<size_t>(v)];
  return v;
}

// Rewrites every face through the merges: consecutive repeats go, faces left
// with fewer than three corners go (a collapsed sliver's two sides then pair
// up). False when a face would visit a corner twice.
bool ApplyMerges(ConvexPolytope& polytope, const std::vector<int32_t>& mergedInto) {
  std::vector<int32_t> corners;
  std::vector<int32_t> faceStart{0};
  std::vector<int32_t> face;
  for (int32_t f = 0; f < polytope.FaceCount(); ++f) {
    face.clear();
    for (int32_t i = polytope.faceStart[f]; i < polytope.faceStart[f + 1]; ++i) {
      const int32_t v = Resolve(mergedInto, polytope.corners[static_cast<size_t>(i)]);
      if (face.empty() || face.back() != v) face.push_back(v);
    }
    while (face.size() > 1 && face.back() == face.front()) face.pop_back();
    if (face.size() < 3) continue;
    for (size_t i = 0; i < face.size(); ++i) {
      if (std::find(face.begin() + static_cast<std::ptrdiff_t>(i) + 1, face.end(), face[i]) != face.end()) return false;
    }
    corners.insert(corners.end(), face.begin(), face.end());
    faceStart.push_back(static_cast<int32_t>(corners.size()));
  }
  polytope.corners.swap(corners);
  polytope.faceStart.swap(faceStart);
  return true;
}

// Drops the vertices no face uses, keeping the others in their order.
void DropUnusedVertices(ConvexPolytope& polytope) {
  std::vector<int32_t> renumber(polytope.vertices.size(), -1);
  for (const int32_t v : polytope.corners) renumber[static_cast<size_t>(v)] = 0;
  std::vector<Vec3d> vertices;
  for (size_t v = 0; v < renumber.size(); ++v) {
    if (renumber[v] < 0) continue;
    renumber[v] = static_cast<int32_t>(vertices.size());
    vertices.push_back(polytope.vertices[v]);
  }
  for (int32_t& v : polytope.corners) v = renumber[static_cast<size_t>(v)];
  polytope.vertices.swap(vertices);
}

}  // namespace

ConvexPolytope BoxPolytope(const Box3d& box) {
  ConvexPolytope polytope;
  for (int corner = 0; corner < 8; ++corner) {
    polytope.vertices.push_back({(corner & 1) ? box.hi.x : box.lo.x, (corner & 2) ? box.hi.y : box.lo.y,
                                 (corner & 4) ? box.hi.z : box.lo.z});
  }
  // Corner bits: 1 for x high, 2 for y high, 4 for z high.
  static constexpr int32_t kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  polytope.faceStart.push_back(0);
  for (const auto& face : kFaces) {
    polytope.corners.insert(polytope.corners.end(), face, face + 4);
    polytope.faceStart.push_back(static_cast<int32_t>(polytope.corners.size()));
  }
  return polytope;
}

bool ClipConvexPolytope(ConvexPolytope& polytope, const MPlane& plane, const ConvexClipTolerances& tolerances) {
  const size_t count = polytope.vertices.size();
  std::vector<double> distance(count);
  std::vector<int8_t> side(count);
  bool anyAbove = false, anyBelow = false;
  for (size_t v = 0; v < count; ++v) {
    distance[v] = Distance(plane, polytope.vertices[v]);
    side[v] = distance[v] > tolerances.onPlane ? kAbove : (distance[v] < -tolerances.onPlane ? kBelow : kOn);
    anyAbove = anyAbove || side[v] == kAbove;
    anyBelow = anyBelow || side[v] == kBelow;
  }
  if (!anyBelow) return false;
  if (!anyAbove) return true;

  // Kept vertices first, in their order, then one new vertex per crossed edge.
  std::vector<int32_t> renumber(count, -1);
  std::vector<Vec3d> vertices;
  std::vector<char> onCut;  // by new index: on the plane (a kept vertex on it, or a crossing)
  for (size_t v = 0; v < count; ++v) {
    if (side[v] == kAbove) continue;
    renumber[v] = static_cast<int32_t>(vertices.size());
    vertices.push_back(polytope.vertices[v]);
    onCut.push_back(side[v] == kOn);
  }
  std::vector<std::pair<uint64_t, int32_t>> crossings;  // few: the cut's corners
  const auto crossing = [&](int32_t below, int32_t above) {
    const uint64_t key = EdgeKey(std::min(below, above), std::max(below, above));
    for (const auto& [k, index] : crossings) {
      if (k == key) return index;
    }
    // From the kept end, whichever face asks first: both faces get the same point.
    const Vec3d& a = polytope.vertices[static_cast<size_t>(below)];
    const Vec3d& b = polytope.vertices[static_cast<size_t>(above)];
    const double da = distance[static_cast<size_t>(below)], db = distance[static_cast<size_t>(above)];
    const int32_t index = static_cast<int32_t>(vertices.size());
    vertices.push_back(a + (b - a) * (da / (da - db)));
    onCut.push_back(1);
    crossings.push_back({key, index});
    return index;
  };

  // A face keeps its part below the plane; one with no corner below has none
  // with area (it lies beyond, or in the plane, where the cut face replaces it).
  std::vector<int32_t> corners;
  std::vector<int32_t> faceStart{0};
  for (int32_t f = 0; f < polytope.FaceCount(); ++f) {
    const int32_t first = polytope.faceStart[f], end = polytope.faceStart[f + 1];
    bool hasBelow = false;
    for (int32_t i = first; i < end; ++i) hasBelow = hasBelow || side[static_cast<size_t>(polytope.corners[i])] == kBelow;
    if (!hasBelow) continue;
    for (int32_t i = first; i < end; ++i) {
      const int32_t a = polytope.corners[static_cast<size_t>(i)];
      const int32_t b = polytope.corners[static_cast<size_t>(i + 1 < end ? i + 1 : first)];
      const int8_t sa = side[static_cast<size_t>(a)], sb = side[static_cast<size_t>(b)];
      if (sa != kAbove) corners.push_back(renumber[static_cast<size_t>(a)]);
      if (sa == kBelow && sb == kAbove) corners.push_back(crossing(a, b));
      if (sa == kAbove && sb == kBelow) corners.push_back(crossing(b, a));
    }
    faceStart.push_back(static_cast<int32_t>(corners.size()));
  }
  polytope.vertices.swap(vertices);
  polytope.corners.swap(corners);
  polytope.faceStart.swap(faceStart);

  // The rim: face edges along the cut that no kept face runs back. Only edges
  // with both ends on the cut can be on it; the cut face runs each backwards.
  std::vector<uint64_t> alongCut;
  std::vector<std::pair<int32_t, int32_t>> candidates;
  for (int32_t f = 0; f < polytope.FaceCount(); ++f) {
    const int32_t first = polytope.faceStart[f], end = polytope.faceStart[f + 1];
    for (int32_t i = first; i < end; ++i) {
      const int32_t a = polytope.corners[static_cast<size_t>(i)];
      const int32_t b = polytope.corners[static_cast<size_t>(i + 1 < end ? i + 1 : first)];
      if (!onCut[static_cast<size_t>(a)] || !onCut[static_cast<size_t>(b)]) continue;
      alongCut.push_back(EdgeKey(a, b));
      candidates.push_back({a, b});
    }
  }
  std::sort(alongCut.begin(), alongCut.end());
  std::vector<int32_t> next(polytope.vertices.size(), -1);
  int32_t rimEdges = 0, start = -1;
  for (const auto& [a, b] : candidates) {
    if (std::binary_search(alongCut.begin(), alongCut.end(), EdgeKey(b, a))) continue;
    if (next[static_cast<size_t>(b)] >= 0) return false;
    next[static_cast<size_t>(b)] = a;
    ++rimEdges;
    if (start < 0 || b < start) start = b;
  }
  if (rimEdges < 3) return false;
  std::vector<int32_t> loop;
  for (int32_t v = start; loop.size() <= static_cast<size_t>(rimEdges); v = next[static_cast<size_t>(v)]) {
    if (v < 0) return false;
    if (!loop.empty() && v == start) break;
    loop.push_back(v);
  }
  if (loop.size() != static_cast<size_t>(rimEdges)) return false;

  // Merges along the rim, each corner into the last one kept, so that no chain
  // moves a point farther than the merge distance.
  std::vector<int32_t> mergedInto(polytope.vertices.size());
  for (size_t v = 0; v < mergedInto.size(); ++v) mergedInto[v] = static_cast<int32_t>(v);
  std::vector<int32_t> capCorners{loop[0]};
  bool merged = false;
  const auto close = [&](int32_t a, int32_t b) {
    return Length(polytope.vertices[static_cast<size_t>(a)] - polytope.vertices[static_cast<size_t>(b)]) <
           tolerances.merge;
  };
  for (size_t i = 1; i < loop.size(); ++i) {
    if (close(loop[i], capCorners.back())) {
      mergedInto[static_cast<size_t>(loop[i])] = capCorners.back();
      merged = true;
    } else {
      capCorners.push_back(loop[i]);
    }
  }
  while (capCorners.size() > 1 && close(capCorners.back(), capCorners.front())) {
    mergedInto[static_cast<size_t>(capCorners.back())] = capCorners.front();
    capCorners.pop_back();
    merged = true;
  }
  if (merged && !ApplyMerges(polytope, mergedInto)) return false;
  // A cut merged down to fewer than three corners had no area: its faces close up.
  if (capCorners.size() >= 3) {
    polytope.corners.insert(polytope.corners.end(), capCorners.begin(), capCorners.end());
    polytope.faceStart.push_back(static_cast<int32_t>(polytope.corners.size()));
  }
  if (polytope.FaceCount() < 4) return false;
  DropUnusedVertices(polytope);
  return true;
}

bool ConvexCellExtent(const Box3d& box, const std::vector<MPlane>& planes, Box3d& extent) {
  ConvexPolytope polytope = BoxPolytope(box);
  for (const MPlane& plane : planes) {
    if (!ClipConvexPolytope(polytope, plane, {})) return false;
  }
  extent = Box3d();
  for (const Vec3d& p : polytope.vertices) extent.Add(p);
  return true;
}
