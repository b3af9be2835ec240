#include "fracture/ConvexCell.h"

#include <algorithm>
#include <cmath>

namespace {

using Polygon = std::vector<Vec3d>;

double Distance(const MPlane& plane, const Vec3d& p) { return plane.directedDistance(MVector(p.x, p.y, p.z)); }

// The crossing points of a cut ordered around their centre, as the new face.
Polygon CapPolygon(Polygon cut, const MPlane& plane) {
  Vec3d centre;
  for (const Vec3d& p : cut) centre = centre + p;
  centre = centre / static_cast<double>(cut.size());
  const MVector n = plane.normal();
  const Vec3d normal(n.x, n.y, n.z);
  Vec3d u;
  for (const Vec3d& p : cut) {
    if (Length(p - centre) > Length(u)) u = p - centre;
  }
  u = Normalized(u);
  const Vec3d v = Cross(normal, u);
  std::sort(cut.begin(), cut.end(), [&](const Vec3d& a, const Vec3d& b) {
    return std::atan2(Dot(a - centre, v), Dot(a - centre, u)) < std::atan2(Dot(b - centre, v), Dot(b - centre, u));
  });
  return cut;
}

}  // namespace

bool ConvexCellExtent(const Box3d& box, const std::vector<MPlane>& planes, Box3d& extent) {
  const Vec3d& lo = box.lo;
  const Vec3d& hi = box.hi;
  std::vector<Polygon> faces = {
      {{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}},
      {{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}},
      {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}},
      {{lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}},
      {{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}},
      {{hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}},
  };
  std::vector<Polygon> kept;
  for (const MPlane& plane : planes) {
    kept.clear();
    Polygon cut;
    for (const Polygon& face : faces) {
      Polygon out;
      for (size_t i = 0; i < face.size(); ++i) {
        const Vec3d& a = face[i];
        const Vec3d& b = face[(i + 1) % face.size()];
        const double da = Distance(plane, a), db = Distance(plane, b);
        if (da <= 0.0) out.push_back(a);
        if ((da <= 0.0) != (db <= 0.0)) {
          const Vec3d x = a + (b - a) * (da / (da - db));
          out.push_back(x);
          cut.push_back(x);
        }
      }
      if (out.size() >= 3) kept.push_back(std::move(out));
    }
    if (cut.size() >= 3) kept.push_back(CapPolygon(std::move(cut), plane));
    faces.swap(kept);
    if (faces.empty()) return false;
  }
  extent = Box3d();
  for (const Polygon& face : faces) {
    for (const Vec3d& p : face) extent.Add(p);
  }
  return true;
}
