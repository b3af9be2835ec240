/*
 * Builds closed test solids as indexed triangles and measures meshes with plain, direct formulas.
 * The solids are wound counter-clockwise seen from outside, and the volume and winding sums rest
 * on that: a mesh turned inside out changes their sign. Closedness is judged by corner positions
 * instead of indices, so a mesh with repeated points can still pass. Seeds are drawn at random and
 * kept by their winding number, so the mesh they are drawn from must be closed and wound outwards.
 * Nothing is remembered between calls, except that a mesh added to the scene stays in the shared
 * headless scene.
 */
#include "TestMeshes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <tuple>
#include <utility>
#include <vector>

#include "headless/Scene.h"

namespace fracture_test {
namespace {

constexpr double kPi = 3.14159265358979323846;

void AddTriangle(TriMesh& m, int a, int b, int c) {
  m.triangles.append(a);
  m.triangles.append(b);
  m.triangles.append(c);
}

// Quad a b c d counter-clockwise from outside.
void AddQuad(TriMesh& m, int a, int b, int c, int d) {
  // Both halves use the diagonal, the first as c->a and the second as a->c, so it cancels as an
  // inner edge of a closed mesh must.
  AddTriangle(m, a, b, c);
  AddTriangle(m, a, c, d);
}

using Key = std::tuple<double, double, double>;
// Coordinates are compared exactly: two points that differ in the last bit are different corners.
Key KeyOf(const MPoint& p) { return {p.x, p.y, p.z}; }

}  // namespace

// Bits 0, 1 and 2 of a corner's index choose hi over lo in x, y and z, so corner 5 (binary 101) is
// (hi.x, lo.y, hi.z). lo must be below hi on each axis for the faces to point outwards.
TriMesh Box(const MPoint& lo, const MPoint& hi) {
  TriMesh m;
  for (int i = 0; i < 8; ++i) m.points.append((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
  AddQuad(m, 0, 2, 3, 1);  // -z
  AddQuad(m, 4, 5, 7, 6);  // +z
  AddQuad(m, 0, 1, 5, 4);  // -y
  AddQuad(m, 2, 6, 7, 3);  // +y
  AddQuad(m, 0, 4, 6, 2);  // -x
  AddQuad(m, 1, 3, 7, 5);  // +x
  return m;
}

// Starts from an icosahedron and splits each triangle into four per round, so 3 rounds give 20 *
// 64 = 1280 triangles. The vertices lie on the sphere and the faces are chords, so the solid's
// volume stays a little below the sphere's.
TriMesh Icosphere(const MPoint& centre, double radius, int subdivisions) {
  const double t = (1.0 + std::sqrt(5.0)) / 2.0;
  std::vector<MVector> v = {{-1, t, 0}, {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                            {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
  std::vector<std::array<int, 3>> faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                           {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                           {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                           {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
  for (MVector& p : v) p.normalize();
  for (int s = 0; s < subdivisions; ++s) {
    std::map<std::pair<int, int>, int> midpoints;
    const auto midpoint = [&](int a, int b) {
      // The ordered pair makes both triangles at an edge find the same midpoint; a vertex for each
      // would leave the mesh joined by position only.
      const auto key = std::minmax(a, b);
      auto [it, fresh] = midpoints.try_emplace(key, static_cast<int>(v.size()));
      if (fresh) v.push_back((v[a] + v[b]).normal());
      return it->second;
    };
    std::vector<std::array<int, 3>> next;
    for (const auto& f : faces) {
      const int ab = midpoint(f[0], f[1]), bc = midpoint(f[1], f[2]), ca = midpoint(f[2], f[0]);
      next.push_back({f[0], ab, ca});
      next.push_back({f[1], bc, ab});
      next.push_back({f[2], ca, bc});
      next.push_back({ab, bc, ca});
    }
    faces = std::move(next);
  }
  TriMesh m;
  for (const MVector& p : v) m.points.append(MPoint(centre + p * radius));
  for (const auto& f : faces) AddTriangle(m, f[0], f[1], f[2]);
  return m;
}

// Needs nu and nv of at least 3, since with 2 the quads on both sides would run the same edges
// twice, and a major radius above the minor one to keep the tube from meeting itself.
TriMesh Torus(double majorRadius, double minorRadius, int nu, int nv) {
  TriMesh m;
  for (int i = 0; i < nu; ++i) {
    const double u = 2.0 * kPi * i / nu;
    for (int j = 0; j < nv; ++j) {
      const double w = 2.0 * kPi * j / nv;
      const double ring = majorRadius + minorRadius * std::cos(w);
      m.points.append(ring * std::cos(u), ring * std::sin(u), minorRadius * std::sin(w));
    }
  }
  // The remainders close both seams: with nu = 32, id(32, j) is id(0, j).
  const auto id = [&](int i, int j) { return (i % nu) * nv + (j % nv); };
  for (int i = 0; i < nu; ++i) {
    for (int j = 0; j < nv; ++j) AddQuad(m, id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j + 1));
  }
  return m;
}

// A non-convex solid of volume 64 * height for a positive height: the fan's triangles have areas
// 20, 12, 12 and 20. Corners 0 to 5 are the bottom outline and 6 to 11 the same outline at the
// top.
TriMesh LPrism(double height) {
  const double outline[6][2] = {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
  TriMesh m;
  for (double z : {0.0, height}) {
    for (const auto& p : outline) m.points.append(p[0], p[1], z);
  }
  // The fan from corner 0 covers the L exactly (the notch corner 3 is visible from it).
  for (int k = 1; k + 1 < 6; ++k) {
    AddTriangle(m, 0, k + 1, k);      // bottom, facing -z
    AddTriangle(m, 6, 6 + k, 7 + k);  // top, facing +z
  }
  for (int k = 0; k < 6; ++k) AddQuad(m, k, (k + 1) % 6, 6 + (k + 1) % 6, 6 + k);
  return m;
}

WorkingMesh StartClipping(const TriMesh& mesh) {
  WorkingMesh w;
  w.points = mesh.points;
  w.triangles = mesh.triangles;
  for (unsigned t = 0; t < mesh.triangles.length() / 3; ++t) w.flags.Append(0);
  return w;
}

MObject AddToScene(const std::string& name, const TriMesh& mesh) {
  // One corner count per face, each 3: a box passes twelve of them with 36 corner indices.
  const MIntArray counts(mesh.triangles.length() / 3, 3);
  return headless::Scene::Instance().AddMesh(name, mesh.points, counts, mesh.triangles);
}

// Counts each directed edge and returns the first fault found, or an empty string when every edge
// is run once and back once. This proves consistent winding but not its direction: an inside-out
// solid passes, and so does an empty mesh.
std::string ClosedByPosition(const MPointArray& points, const MIntArray& triangles) {
  std::map<std::pair<Key, Key>, int> runs;
  for (unsigned t = 0; t + 2 < triangles.length(); t += 3) {
    for (unsigned i = 0; i < 3; ++i) {
      const Key a = KeyOf(points[static_cast<unsigned>(triangles[t + i])]);
      const Key b = KeyOf(points[static_cast<unsigned>(triangles[t + (i + 1) % 3])]);
      // An edge from a position to itself would be its own reverse and pass the count below, so it
      // is caught here.
      if (a == b) return "triangle " + std::to_string(t / 3) + " has two corners at one position";
      ++runs[{a, b}];
    }
  }
  for (const auto& [edge, count] : runs) {
    const auto reverse = runs.find({edge.second, edge.first});
    const int back = reverse == runs.end() ? 0 : reverse->second;
    // A count of 2 matched by 2 back is refused too, as where two boxes touch along one edge.
    if (count != 1 || back != 1) {
      std::ostringstream out;
      out << "edge (" << std::get<0>(edge.first) << ", " << std::get<1>(edge.first) << ", "
          << std::get<2>(edge.first) << ") -> (" << std::get<0>(edge.second) << ", " << std::get<1>(edge.second)
          << ", " << std::get<2>(edge.second) << ") is run " << count << " times and back " << back << " times";
      return out.str();
    }
  }
  return "";
}

// Sums signed tetrahedra from the origin to each triangle; a * (b ^ c) is six times one's volume.
// Only for a closed mesh is the sum independent of where the origin lies. For a box from (0, 0, 0)
// to (1, 2, 3) the three far faces give 12 each and the others 0: 36 / 6 = 6.
double Volume(const MPointArray& points, const MIntArray& triangles) {
  double sixTimes = 0.0;
  for (unsigned t = 0; t + 2 < triangles.length(); t += 3) {
    const MVector a(points[static_cast<unsigned>(triangles[t])]);
    const MVector b(points[static_cast<unsigned>(triangles[t + 1])]);
    const MVector c(points[static_cast<unsigned>(triangles[t + 2])]);
    sixTimes += a * (b ^ c);
  }
  return sixTimes / 6.0;
}

// Averages the centroids (0 + a + b + c) / 4 of the tetrahedra that Volume sums, weighted by
// signed volume. The factor of six cancels in the final division, which needs a volume other than
// zero.
MPoint SolidCentroid(const MPointArray& points, const MIntArray& triangles) {
  MVector weighted;
  double sixTimes = 0.0;
  for (unsigned t = 0; t + 2 < triangles.length(); t += 3) {
    const MVector a(points[static_cast<unsigned>(triangles[t])]);
    const MVector b(points[static_cast<unsigned>(triangles[t + 1])]);
    const MVector c(points[static_cast<unsigned>(triangles[t + 2])]);
    const double v = a * (b ^ c);
    sixTimes += v;
    weighted += (a + b + c) * (v / 4.0);
  }
  return MPoint(weighted / sixTimes);
}

namespace {

// Distance from p to the segment ab.
double SegmentDistance(const Vec3d& p, const Vec3d& a, const Vec3d& b) {
  const Vec3d ab = b - a;
  const double length2 = Dot(ab, ab);
  // Clamping moves a foot beyond either end to that end; a segment of zero length counts as the
  // point a.
  const double t = length2 > 0.0 ? std::clamp(Dot(p - a, ab) / length2, 0.0, 1.0) : 0.0;
  return Length(p - (a + ab * t));
}

}  // namespace

bool NearSurface(const TriMesh& mesh, const MPoint& q, double distance) {
  const Vec3d p(q.x, q.y, q.z);
  for (unsigned t = 0; t + 2 < mesh.triangles.length(); t += 3) {
    const MPoint& ma = mesh.points[static_cast<unsigned>(mesh.triangles[t])];
    const MPoint& mb = mesh.points[static_cast<unsigned>(mesh.triangles[t + 1])];
    const MPoint& mc = mesh.points[static_cast<unsigned>(mesh.triangles[t + 2])];
    const Vec3d a(ma.x, ma.y, ma.z), b(mb.x, mb.y, mb.z), c(mc.x, mc.y, mc.z);
    bool far = false;  // beyond the triangle's box by more than the distance
    for (int axis = 0; axis < 3; ++axis) {
      far = far || p[axis] < std::min({a[axis], b[axis], c[axis]}) - distance ||
            p[axis] > std::max({a[axis], b[axis], c[axis]}) + distance;
    }
    // Saves the exact distance for most triangles without changing the answer, since a point
    // outside the grown box is farther than the distance from everything in it.
    if (far) continue;
    double nearest = 1e300;
    const Vec3d n = Cross(b - a, c - a);
    const double area2 = Length(n);
    // A triangle without area has no normal, so only its edges are measured.
    if (area2 > 0.0) {
      const Vec3d u = n / area2;
      const double height = Dot(p - a, u);
      const Vec3d foot = p - u * height;
      // Inside when the foot is on the inner side of all three edges.
      if (Dot(Cross(b - a, foot - a), n) >= 0.0 && Dot(Cross(c - b, foot - b), n) >= 0.0 &&
          Dot(Cross(a - c, foot - c), n) >= 0.0) {
        nearest = std::fabs(height);
      }
    }
    // When the foot falls outside the triangle, its nearest point is on an edge; when inside, the
    // height is already the smallest.
    nearest = std::min({nearest, SegmentDistance(p, a, b), SegmentDistance(p, b, c), SegmentDistance(p, c, a)});
    if (nearest <= distance) return true;
  }
  return false;
}

// Adds the signed solid angles of the triangles seen from q and divides by the full sphere. A
// closed, outward-wound solid gives 1 inside and 0 outside, up to rounding, for q off the surface.
double WindingNumber(const MPointArray& points, const MIntArray& triangles, const MPoint& q) {
  double solid = 0.0;
  for (unsigned t = 0; t + 2 < triangles.length(); t += 3) {
    const MVector a = points[static_cast<unsigned>(triangles[t])] - q;
    const MVector b = points[static_cast<unsigned>(triangles[t + 1])] - q;
    const MVector c = points[static_cast<unsigned>(triangles[t + 2])] - q;
    const double la = a.length(), lb = b.length(), lc = c.length();
    const double numerator = a * (b ^ c);
    const double denominator = la * lb * lc + (a * b) * lc + (b * c) * la + (c * a) * lb;
    // atan2 keeps the right quadrant where the denominator turns negative, which happens once a
    // triangle covers more than a solid angle of pi.
    solid += 2.0 * std::atan2(numerator, denominator);
  }
  return solid / (4.0 * kPi);
}

// Volume of the part of a closed mesh on the plane's negative side. The cut needs no cap:
// tetrahedra are taken from a point on the plane, from which a cap would add nothing. A unit cube
// from the origin cut at z = 0.5 sums 1 + 1 + 1 = 3, and 3 / 6 = 0.5.
double ClippedVolume(const TriMesh& mesh, const MPlane& plane) {
  const MVector n = plane.normal();
  // This point is on the plane only if the normal has length 1.
  const MPoint onPlane(-plane.d() * n.x, -plane.d() * n.y, -plane.d() * n.z);
  double sixTimes = 0.0;
  for (unsigned t = 0; t + 2 < mesh.triangles.length(); t += 3) {
    MPoint corner[3];
    double delta[3];
    for (unsigned k = 0; k < 3; ++k) {
      corner[k] = mesh.points[static_cast<unsigned>(mesh.triangles[t + k])];
      delta[k] = plane.directedDistance(corner[k]);
    }
    std::vector<MPoint> kept;
    for (unsigned k = 0; k < 3; ++k) {
      const unsigned next = (k + 1) % 3;
      if (delta[k] <= 0.0) kept.push_back(corner[k]);
      // Strictly opposite signs keep a corner lying on the plane from being added twice and the
      // divisor below from being zero. Distances of -1 and 3 put the crossing at -1 / -4 = 0.25 of
      // the edge.
      if ((delta[k] < 0.0 && delta[next] > 0.0) || (delta[k] > 0.0 && delta[next] < 0.0)) {
        kept.push_back(corner[k] + (corner[next] - corner[k]) * (delta[k] / (delta[k] - delta[next])));
      }
    }
    for (size_t k = 1; k + 1 < kept.size(); ++k) {
      sixTimes += (kept[0] - onPlane) * ((kept[k] - onPlane) ^ (kept[k + 1] - onPlane));
    }
  }
  return sixTimes / 6.0;
}

// Reads the plane's four numbers, the point count and points, then the triangle count and corner
// indices. After a false return the plane and mesh may be partly filled.
bool ReadClip(const std::string& path, TriMesh& mesh, MPlane& plane) {
  std::ifstream in(path);
  double a = 0, b = 0, c = 0, d = 0;
  unsigned points = 0, triangles = 0;
  if (!(in >> a >> b >> c >> d >> points)) return false;
  plane.setPlane(a, b, c, d);
  mesh = TriMesh{};
  for (unsigned i = 0; i < points; ++i) {
    double x = 0, y = 0, z = 0;
    if (!(in >> x >> y >> z)) return false;
    mesh.points.append(x, y, z);
  }
  if (!(in >> triangles)) return false;
  for (unsigned i = 0; i < 3 * triangles; ++i) {
    int v = -1;
    if (!(in >> v) || v < 0 || static_cast<unsigned>(v) >= points) return false;
    mesh.triangles.append(v);
  }
  return true;
}

// Draws points in the mesh's bounding box, keeping those inside and at least spacing from the ones
// kept before. It gives up after 200 * count draws, so a wide spacing can return fewer seeds than
// asked for.
std::vector<Vec3d> InteriorSeeds(const TriMesh& mesh, int count, double spacing, unsigned randomSeed) {
  MPoint lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300);
  for (unsigned i = 0; i < mesh.points.length(); ++i) {
    const MPoint& p = mesh.points[i];
    lo = MPoint(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = MPoint(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  }
  std::mt19937 random(randomSeed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Vec3d> seeds;
  for (int attempt = 0; attempt < 200 * count && static_cast<int>(seeds.size()) < count; ++attempt) {
    const Vec3d p(lo.x + (hi.x - lo.x) * unit(random), lo.y + (hi.y - lo.y) * unit(random),
                  lo.z + (hi.z - lo.z) * unit(random));
    // Halfway between 0 outside and 1 inside, so rounding in the sum cannot tip the choice.
    if (WindingNumber(mesh.points, mesh.triangles, MPoint(p.x, p.y, p.z)) < 0.5) continue;
    bool apart = true;
    for (const Vec3d& s : seeds) apart = apart && Length(s - p) >= spacing;
    if (apart) seeds.push_back(p);
  }
  return seeds;
}

MPointArray ToPointArray(const std::vector<MPoint>& points) {
  MPointArray result;
  result.values() = points;
  return result;
}

MIntArray ToIntArray(const std::vector<int>& values) {
  MIntArray result;
  result.values() = values;
  return result;
}

}  // namespace fracture_test
