// Lean triangles on grid-tessellated solids and on fragments cut by the clipper:
// closed by index, the same volume and area per material, fewer triangles, and
// meshes that cannot be made lean left exactly as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>

#include "TestMeshes.h"
#include "core/ScratchArena.h"
#include "fracture/Fracture.h"
#include "simplify/LeanTriangles.h"
#include "simplify/MeshTopology.h"

namespace {

using fracture_test::TriMesh;

// A cube [0, n]^3 whose faces are n x n grids of unit squares, two triangles each,
// sharing the grid points; material 1 on the top face's inner square [1, n-1]^2.
LeanMesh GridCube(int n, bool innerMaterial = false) {
  LeanMesh mesh;
  std::map<std::array<int, 3>, int32_t> index;
  auto point = [&](std::array<int, 3> c) {
    auto [it, added] = index.emplace(c, static_cast<int32_t>(mesh.points.size()));
    if (added) mesh.points.push_back({double(c[0]), double(c[1]), double(c[2])});
    return it->second;
  };
  for (int axis = 0; axis < 3; ++axis) {
    for (int side = 0; side < 2; ++side) {
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
          std::array<int32_t, 4> q;
          const int corners[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
          for (int k = 0; k < 4; ++k) {
            std::array<int, 3> c{};
            c[axis] = side * n;
            c[u] = corners[k][0];
            c[v] = corners[k][1];
            q[k] = point(c);
          }
          // (u, v, axis) is right-handed, so this winding faces +axis.
          std::array<int32_t, 3> a{q[0], q[1], q[2]}, b{q[0], q[2], q[3]};
          if (side == 0) {
            std::swap(a[1], a[2]);
            std::swap(b[1], b[2]);
          }
          const bool inner = innerMaterial && axis == 2 && side == 1 && i > 0 && j > 0 && i < n - 1 && j < n - 1;
          mesh.triangles.push_back(a);
          mesh.triangles.push_back(b);
          mesh.materials.push_back(inner ? 1 : 0);
          mesh.materials.push_back(inner ? 1 : 0);
        }
      }
    }
  }
  return mesh;
}

double Volume(const LeanMesh& m) {
  double v = 0;
  for (const auto& t : m.triangles) v += Dot(m.points[t[0]], Cross(m.points[t[1]], m.points[t[2]]));
  return v / 6.0;
}

double Area(const LeanMesh& m, int material) {
  double a = 0;
  for (size_t t = 0; t < m.triangles.size(); ++t) {
    if (m.materials[t] != material) continue;
    const auto& v = m.triangles[t];
    a += 0.5 * Length(Cross(m.points[v[1]] - m.points[v[0]], m.points[v[2]] - m.points[v[0]]));
  }
  return a;
}

bool Closed(const LeanMesh& m) {
  MeshTopology topology;
  return BuildMeshTopology(m.triangles, static_cast<int32_t>(m.points.size()), topology);
}

// The mesh clipped by each plane in turn (cap triangles material 1), compacted.
LeanMesh Clipped(const TriMesh& input, const std::vector<MPlane>& planes) {
  MPointArray points = input.points;
  MIntArray triangles = input.triangles;
  ScratchArena::Open(ScratchArena::kDefaultCapacity);
  ArenaList<uint8_t> flags;
  for (unsigned t = 0; t < triangles.length() / 3; ++t) flags.Append(0);
  for (const MPlane& plane : planes) {
    if (!ClipMeshByPlane(points, triangles, flags, plane)) break;
  }
  LeanMesh mesh;
  std::vector<int32_t> index(points.length(), -1);
  for (unsigned t = 0; t < triangles.length() / 3; ++t) {
    std::array<int32_t, 3> tri;
    for (int k = 0; k < 3; ++k) {
      const int p = triangles[3 * t + k];
      if (index[p] < 0) {
        index[p] = static_cast<int32_t>(mesh.points.size());
        mesh.points.push_back({points[p].x, points[p].y, points[p].z});
      }
      tri[k] = index[p];
    }
    mesh.triangles.push_back(tri);
    mesh.materials.push_back(flags[static_cast<int32_t>(t)]);
  }
  ScratchArena::Close();
  return mesh;
}

// Planes of a random convex cell around `centre`: unit normals, at distances
// between 0.4 and 1 times `reach`.
std::vector<MPlane> RandomCell(const Vec3d& centre, double reach, int count, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> gauss;
  std::uniform_real_distribution<double> uniform(0.4, 1.0);
  std::vector<MPlane> planes;
  for (int i = 0; i < count; ++i) {
    const Vec3d n = Normalized(Vec3d{gauss(random), gauss(random), gauss(random)});
    MPlane plane;
    plane.setPlane(n.x, n.y, n.z, -(Dot(n, centre) + reach * uniform(random)));
    planes.push_back(plane);
  }
  return planes;
}

void ExpectLeanKeepsSolid(const LeanMesh& before, const LeanMesh& after, const std::string& what) {
  EXPECT_TRUE(Closed(after)) << what;
  EXPECT_NEAR(Volume(after), Volume(before), 1e-9 * std::abs(Volume(before))) << what;
  for (int material = 0; material < 2; ++material) {
    EXPECT_NEAR(Area(after, material), Area(before, material), 1e-9 * (Area(before, 0) + Area(before, 1))) << what;
  }
  // Every point is one of the input's, unmoved.
  std::set<std::array<double, 3>> original;
  for (const Vec3d& p : before.points) original.insert({p.x, p.y, p.z});
  for (const Vec3d& p : after.points) EXPECT_TRUE(original.count({p.x, p.y, p.z})) << what;
}

TEST(LeanTriangles, GridCubeBecomesTwelveTriangles) {
  for (int n : {1, 2, 5, 16}) {
    const LeanMesh before = GridCube(n);
    LeanMesh mesh = before;
    const LeanResult result = MakeLean(mesh);
    EXPECT_EQ(result.regions, 6) << n;
    EXPECT_EQ(result.keptRegions, 0) << n;
    EXPECT_EQ(mesh.triangles.size(), 12u) << n;
    EXPECT_EQ(mesh.points.size(), 8u) << n;
    ExpectLeanKeepsSolid(before, mesh, "grid cube " + std::to_string(n));
  }
}

TEST(LeanTriangles, MaterialsBoundRegionsAndHolesAreFilled) {
  // The top face holds a square of the other material: the face becomes a region
  // with a hole, the square one without, and their shared crease stays straight.
  const LeanMesh before = GridCube(6, true);
  LeanMesh mesh = before;
  const LeanResult result = MakeLean(mesh);
  ASSERT_TRUE(result.changed);
  EXPECT_EQ(result.regions, 7);
  EXPECT_EQ(result.keptRegions, 0);
  ExpectLeanKeepsSolid(before, mesh, "cube with inner square");
  // Inner square: 4 corners, 2 triangles; the top face around it: 8 corners and a
  // hole, 8 triangles; the five other faces 2 each.
  EXPECT_EQ(mesh.triangles.size(), 2u + 8u + 10u);
  EXPECT_NEAR(Area(mesh, 1), 16.0, 1e-12);
}

TEST(LeanTriangles, KeysOfAnyValueBoundRegions) {
  // Keys are source triangles as well as materials: values past a byte, and -1
  // for caps, keep their regions apart as 0 and 1 do.
  for (const auto& [outer, inner] : {std::pair<int32_t, int32_t>{-1, 300}, {70000, 256}, {-1, 0}}) {
    LeanMesh before = GridCube(6, true);
    for (int32_t& key : before.materials) key = key == 1 ? inner : outer;
    LeanMesh mesh = before;
    const LeanResult result = MakeLean(mesh);
    const std::string label = std::to_string(outer) + "/" + std::to_string(inner);
    ASSERT_TRUE(result.changed) << label;
    EXPECT_EQ(result.regions, 7) << label;
    EXPECT_EQ(mesh.triangles.size(), 2u + 8u + 10u) << label;
    EXPECT_NEAR(Area(mesh, inner), 16.0, 1e-12) << label;
    EXPECT_NEAR(Area(mesh, outer), 6.0 * 36.0 - 16.0, 1e-12) << label;
  }
}

TEST(LeanTriangles, ClippedFragmentsStayClosedWithTheirVolume) {
  struct Case {
    std::string name;
    TriMesh mesh;
    Vec3d centre;
    double reach;
  };
  const std::vector<Case> cases = {
      {"box", fracture_test::Box(MPoint(-5, -5, -5), MPoint(5, 5, 5)), {1, 0.5, -1}, 4.0},
      {"icosphere", fracture_test::Icosphere(MPoint(0, 0, 0), 5.0, 3), {2, 1, 0}, 3.0},
      {"torus", fracture_test::Torus(5.0, 2.0, 32, 16), {5, 0, 0}, 2.5},
      {"L prism", fracture_test::LPrism(6.0), {3.5, 3.5, 3}, 3.0},
  };
  int improved = 0, total = 0;
  for (const Case& c : cases) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
      const LeanMesh before = Clipped(c.mesh, RandomCell(c.centre, c.reach, 12, seed));
      if (before.triangles.empty() || !Closed(before)) continue;
      LeanMesh mesh = before;
      const LeanResult result = MakeLean(mesh);
      const std::string what = c.name + " cell " + std::to_string(seed);
      ++total;
      if (!result.changed) {
        EXPECT_EQ(mesh.triangles, before.triangles) << what;
        continue;
      }
      ExpectLeanKeepsSolid(before, mesh, what);
      EXPECT_LT(mesh.triangles.size(), before.triangles.size()) << what;
      improved += mesh.triangles.size() < before.triangles.size();
    }
  }
  EXPECT_GE(total, 20);
  EXPECT_EQ(improved, total) << "fragments the lean pass gave up on";
}

TEST(LeanTriangles, LeavesWhatItCannotMakeLeanUntouched) {
  LeanMesh open = GridCube(3);
  open.triangles.pop_back();
  open.materials.pop_back();
  LeanMesh mismatched = GridCube(3);
  mismatched.materials.pop_back();
  for (LeanMesh* mesh : {&open, &mismatched}) {
    const LeanMesh before = *mesh;
    EXPECT_FALSE(MakeLean(*mesh).changed);
    EXPECT_EQ(mesh->triangles, before.triangles);
    EXPECT_EQ(mesh->points.size(), before.points.size());
  }
  // The caller's arena is never touched.
  LeanMesh cube = GridCube(3);
  ScratchArena::Open(1 << 16);
  EXPECT_FALSE(MakeLean(cube).changed);
  EXPECT_TRUE(ScratchArena::IsOpen());
  ScratchArena::Close();
  EXPECT_EQ(cube.triangles.size(), GridCube(3).triangles.size());
}

TEST(MeshTopology, FansAroundVertices) {
  // Two tetrahedra sharing one vertex: closed, but that vertex has two fans.
  LeanMesh mesh;
  mesh.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  mesh.triangles = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}, {0, 5, 4}, {0, 4, 6}, {0, 6, 5}, {4, 5, 6}};
  MeshTopology topology;
  ASSERT_TRUE(BuildMeshTopology(mesh.triangles, 7, topology));
  EXPECT_FALSE(IsFanVertex(topology, 0));
  for (int32_t p = 1; p < 7; ++p) EXPECT_TRUE(IsFanVertex(topology, p)) << p;
  mesh.triangles[7] = {4, 6, 5};  // one face turned: not closed by index
  EXPECT_FALSE(BuildMeshTopology(mesh.triangles, 7, topology));
}

// The per-vertex twin search against the reference that sorts every directed
// edge: the same answer on closed and broken meshes, the same topology when closed.
TEST(MeshTopology, PerVertexTwinsMatchTheSortedReference) {
  struct Case {
    std::string name;
    std::vector<std::array<int32_t, 3>> triangles;
    int32_t pointCount;
  };
  std::vector<Case> cases;
  const auto add = [&cases](const std::string& name, const LeanMesh& m) {
    cases.push_back({name, m.triangles, static_cast<int32_t>(m.points.size())});
  };
  add("grid cube", GridCube(4));
  add("lean grid cube", [] {
    LeanMesh m = GridCube(4, true);
    MakeLean(m);
    return m;
  }());
  for (unsigned seed = 1; seed <= 4; ++seed) {
    add("icosphere cell " + std::to_string(seed),
        Clipped(fracture_test::Icosphere(MPoint(0, 0, 0), 5.0, 3), RandomCell({2, 1, 0}, 3.0, 12, seed)));
  }
  // Two tetrahedra on one vertex (closed), and on one edge (that edge used twice each way).
  cases.push_back({"tetrahedra on a vertex",
                   {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}, {0, 5, 4}, {0, 4, 6}, {0, 6, 5}, {4, 5, 6}}, 7});
  cases.push_back({"tetrahedra on an edge",
                   {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}, {0, 1, 5}, {0, 4, 1}, {0, 5, 4}, {1, 4, 5}}, 6});
  const Case cube = cases[0];
  const auto broken = [&](const std::string& name, auto change) {
    Case c = cube;
    c.name = name;
    change(c);
    cases.push_back(c);
  };
  broken("a triangle missing", [](Case& c) { c.triangles.pop_back(); });
  broken("a triangle turned", [](Case& c) { std::swap(c.triangles[5][1], c.triangles[5][2]); });
  broken("a triangle twice", [](Case& c) { c.triangles.push_back(c.triangles[3]); });
  broken("a repeated corner", [](Case& c) { c.triangles[2][1] = c.triangles[2][0]; });
  broken("an index past the points", [](Case& c) { c.triangles[7][2] = c.pointCount; });
  broken("a negative index", [](Case& c) { c.triangles[7][0] = -1; });
  broken("an unused point", [](Case& c) { c.pointCount += 1; });
  broken("no triangles", [](Case& c) { c.triangles.clear(); });
  int closed = 0;
  for (const Case& c : cases) {
    MeshTopology fast, reference;
    const bool fastClosed = BuildMeshTopology(c.triangles, c.pointCount, fast);
    ASSERT_EQ(fastClosed, BuildMeshTopologyBySorting(c.triangles, c.pointCount, reference)) << c.name;
    if (!fastClosed) continue;
    ++closed;
    EXPECT_EQ(fast.twin, reference.twin) << c.name;
    EXPECT_EQ(fast.vertexStart, reference.vertexStart) << c.name;
    EXPECT_EQ(fast.cornersOf, reference.cornersOf) << c.name;
  }
  EXPECT_EQ(closed, 8);  // the cubes, the cells, the tetrahedra on a vertex, the unused point
}

}  // namespace
