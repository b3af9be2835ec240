// The checker of a finished tetrahedralization: adjacency invariant, outward
// faces, empty circumspheres and exact cover of the super-tetrahedron.
//
// The circumsphere test looks only at seeds whose x lies within the sphere's
// x-range (seeds sorted by x), which keeps it near-linear on spread-out seeds.
#include <algorithm>
#include <cmath>
#include <vector>

#include "delaunay/Delaunay.h"
#include "delaunay/Predicates.h"

namespace {

// Determinant of the corners with a column of ones: six times the signed volume, so callers take
// the absolute value and divide by 6.
double RawOrient(const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& d) {
  const double m[4][4] = {{a.x, a.y, a.z, 1.0}, {b.x, b.y, b.z, 1.0}, {c.x, c.y, c.z, 1.0}, {d.x, d.y, d.z, 1.0}};
  return Det4(m);
}

// Counts at most one break per face of record r; a link wrong on both sides is counted again when
// the neighbour is visited.
int CountBrokenLinks(const List<Tetrahedron>& tetrahedra, int32_t r, int32_t seedCount) {
  const Tetrahedron& t = tetrahedra[r];
  int broken = 0;
  for (int f = 0; f < 4; ++f) {
    int32_t s[3];
    t.FaceVertices(f, s);
    const int32_t k = t.neighbours[f];
    if (k < 0) {
      // Super corners have ids from seedCount up: with 10 seeds an open face (10, 11, 13) is fine,
      // while (10, 11, 4) counts as broken.
      if (s[0] < seedCount || s[1] < seedCount || s[2] < seedCount) ++broken;
      continue;
    }
    if (k >= tetrahedra.num || !tetrahedra[k].IsLive()) {
      ++broken;
      continue;
    }
    const Tetrahedron& other = tetrahedra[k];
    const int g = other.FindFace(s);
    int32_t w[3];
    if (g >= 0) other.FaceVertices(g, w);
    // Two outward faces seen from opposite sides list their ids in opposite cyclic order. The g <
    // 0 test must come first, since w is filled only when a face was found.
    if (g < 0 || other.neighbours[g] != r || SameCyclicOrder(s, w)) ++broken;
  }
  return broken;
}

}  // namespace

TetrahedralizationCheck CheckTetrahedralization(const List<Vec3d>& points, int32_t seedCount,
                                                const List<Tetrahedron>& tetrahedra, bool testSpheres) {
  TetrahedralizationCheck check;
  const Vec3d* corner = &points[seedCount];
  check.superVolume = std::fabs(RawOrient(corner[0], corner[1], corner[2], corner[3])) / 6.0;
  std::vector<int32_t> byX(static_cast<size_t>(seedCount));
  for (int32_t i = 0; i < seedCount; ++i) byX[i] = i;
  std::sort(byX.begin(), byX.end(), [&](int32_t a, int32_t b) { return points[a].x < points[b].x; });

  for (int32_t r = 0; r < tetrahedra.num; ++r) {
    const Tetrahedron& t = tetrahedra[r];
    if (!t.IsLive()) continue;
    ++check.liveRecords;
    check.brokenLinks += CountBrokenLinks(tetrahedra, r, seedCount);
    const Vec3d& p0 = points[t.vertices[0]];
    const Vec3d& p1 = points[t.vertices[1]];
    const Vec3d& p2 = points[t.vertices[2]];
    const Vec3d& p3 = points[t.vertices[3]];
    // Unsigned volumes cannot cancel, so an overlap raises the sum above superVolume.
    check.liveVolume += std::fabs(RawOrient(p0, p1, p2, p3)) / 6.0;
    // Flat records still count for links and volume, but the circumcentre below would divide by a
    // triple product near zero.
    if (t.IsFlat(points)) continue;
    for (int f = 0; f < 4; ++f) {
      int32_t s[3];
      t.FaceVertices(f, s);
      if (Orient3D(points[s[0]], points[s[1]], points[s[2]], points[t.OppositeVertex(f)]) > 0.0) ++check.inwardFaces;
    }
    if (!testSpheres) continue;

    const Vec3d b = p1 - p0, c = p2 - p0, d = p3 - p0;
    // For b = (2,0,0), c = (0,2,0), d = (0,0,2) the sum is (16,16,16) over 16, so the centre is p0
    // + (1,1,1).
    const Vec3d centre =
        p0 + (Cross(c, d) * Dot(b, b) + Cross(d, b) * Dot(c, c) + Cross(b, c) * Dot(d, d)) / (2.0 * Dot(b, Cross(c, d)));
    // The slack only widens the x window against rounding; InSphere still decides.
    const double radius = Length(centre - p0) * (1.0 + 1e-9) + 1e-9;
    const bool positive = Orient3D(p0, p1, p2, p3) > 0.0;
    const auto first = std::lower_bound(byX.begin(), byX.end(), centre.x - radius,
                                        [&](int32_t i, double x) { return points[i].x < x; });
    for (auto it = first; it != byX.end() && points[*it].x <= centre.x + radius; ++it) {
      const int32_t j = *it;
      if (j == t.vertices[0] || j == t.vertices[1] || j == t.vertices[2] || j == t.vertices[3]) continue;
      // Swapping p1 and p2 reverses the orientation, so a positive result means inside for both
      // kinds of record.
      const double in = positive ? InSphere(p0, p1, p2, p3, points[j]) : InSphere(p0, p2, p1, p3, points[j]);
      if (in > 0.0) {
        ++check.sphereViolations;
        // One violation is enough: the count is of records, not of seeds.
        break;
      }
    }
  }
  return check;
}
