/*
 * Builds indexed triangle meshes for the tests, from formulas, from seeded random draws or from
 * OFF and STL files. The makers and readers store corners through AddVertex and index triples
 * through AddTriangle, so a triangle's vertices must go in before its indices mean anything.
 * Nothing here checks that an index is in range. AddToScene then copies a finished soup into the
 * shared scene as a mesh of three-sided polygons.
 */
#include "SoupFixtures.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <tuple>

#include "headless/Scene.h"
#include "maya/MIntArray.h"
#include "maya/MPointArray.h"

namespace sampler_test {

// Covers every stored vertex, including one that no triangle uses. An empty soup gives the default
// Bounds3f.
Bounds3f VectorSoup::ComputeBounds() const {
  Bounds3f box;
  for (const auto& v : vertices) box.Add(v.AsVec());
  return box;
}

int VectorSoup::AddVertex(const Vec3f& p) {
  vertices.push_back({p.x, p.y, p.z});
  return static_cast<int>(vertices.size()) - 1;
}

void VectorSoup::AddTriangle(int a, int b, int c) {
  indices.insert(indices.end(), {a, b, c});
}

// Stores three new vertices even if equal ones exist, so neighbours built this way share positions
// but not indices. The compiler may evaluate the three AddVertex calls in any order; that can
// change the storage order but not the winding, as each index stays with its corner.
void VectorSoup::AddTriangle(const Vec3f& a, const Vec3f& b, const Vec3f& c) {
  AddTriangle(AddVertex(a), AddVertex(b), AddVertex(c));
}

void VectorSoup::Append(const VectorSoup& other) {
  // Taken before the insert, while it is still the index that other's first vertex will get: after
  // 24 vertices, index 5 of other becomes 29. The two soups must be different objects, since both
  // loops read other while this one grows.
  const int offset = static_cast<int>(vertices.size());
  vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
  for (int i : other.indices) indices.push_back(i + offset);
}

// The six faces share no vertices, so edges and corners of the box are stored once per face: cells
// = 1 gives 24 vertices and 12 triangles. cells must be at least 1, because it is a divisor.
VectorSoup MakeBox(const Vec3f& lo, const Vec3f& hi, int cells) {
  VectorSoup soup;
  // Each face as a grid in (u, v) at w = lo or hi, wound so the normal points out.
  for (int axis = 0; axis < 3; ++axis) {
    const int ua = (axis + 1) % 3, va = (axis + 2) % 3;
    for (int side = 0; side < 2; ++side) {
      const int first = static_cast<int>(soup.vertices.size());
      for (int i = 0; i <= cells; ++i) {
        for (int j = 0; j <= cells; ++j) {
          Vec3f p;
          p[axis] = side ? hi[axis] : lo[axis];
          p[ua] = lo[ua] + (hi[ua] - lo[ua]) * static_cast<float>(i) / static_cast<float>(cells);
          p[va] = lo[va] + (hi[va] - lo[va]) * static_cast<float>(j) / static_cast<float>(cells);
          soup.AddVertex(p);
        }
      }
      auto id = [&](int i, int j) { return first + i * (cells + 1) + j; };
      for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
          if (side) {
            soup.AddTriangle(id(i, j), id(i + 1, j), id(i + 1, j + 1));
            soup.AddTriangle(id(i, j), id(i + 1, j + 1), id(i, j + 1));
          } else {
            soup.AddTriangle(id(i, j), id(i + 1, j + 1), id(i + 1, j));
            soup.AddTriangle(id(i, j), id(i, j + 1), id(i + 1, j + 1));
          }
        }
      }
    }
  }
  return soup;
}

VectorSoup MakeSphere(const Vec3f& center, float radius, int stacks, int slices) {
  VectorSoup soup;
  const float pi = 3.14159265f;
  const int top = soup.AddVertex(center + Vec3f(0, 0, radius));
  for (int i = 1; i < stacks; ++i) {
    const float theta = pi * static_cast<float>(i) / static_cast<float>(stacks);
    for (int j = 0; j < slices; ++j) {
      const float phi = 2 * pi * static_cast<float>(j) / static_cast<float>(slices);
      soup.AddVertex(center + Vec3f(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                                    std::cos(theta)) * radius);
    }
  }
  const int bottom = soup.AddVertex(center - Vec3f(0, 0, radius));
  // Rings run from 1 to stacks - 1, after the top pole at index 0. The modulo closes the seam:
  // with 48 slices, ring(2, 48) is ring(2, 0), index 49. The pole fans need at least one ring, so
  // stacks must be 2 or more.
  auto ring = [&](int i, int j) { return 1 + (i - 1) * slices + (j % slices); };
  for (int j = 0; j < slices; ++j) {
    soup.AddTriangle(top, ring(1, j), ring(1, j + 1));
    // Takes the ring backwards compared with the top fan, so that the normals point out at this
    // pole too.
    soup.AddTriangle(bottom, ring(stacks - 1, j + 1), ring(stacks - 1, j));
    for (int i = 1; i + 1 < stacks; ++i) {
      soup.AddTriangle(ring(i, j), ring(i + 1, j), ring(i + 1, j + 1));
      soup.AddTriangle(ring(i, j), ring(i + 1, j + 1), ring(i, j + 1));
    }
  }
  return soup;
}

VectorSoup MakeTorus(const Vec3f& center, float major, float minor, int around, int tube) {
  VectorSoup soup;
  const float pi = 3.14159265f;
  for (int i = 0; i < around; ++i) {
    const float a = 2 * pi * static_cast<float>(i) / static_cast<float>(around);
    for (int j = 0; j < tube; ++j) {
      const float b = 2 * pi * static_cast<float>(j) / static_cast<float>(tube);
      const float r = major + minor * std::cos(b);
      soup.AddVertex(center + Vec3f(r * std::cos(a), r * std::sin(a), minor * std::sin(b)));
    }
  }
  // Both indices wrap, which closes the surface without duplicate vertices: for 64 around and 24
  // in the tube, id(64, 24) is vertex 0.
  auto id = [&](int i, int j) { return (i % around) * tube + (j % tube); };
  for (int i = 0; i < around; ++i) {
    for (int j = 0; j < tube; ++j) {
      soup.AddTriangle(id(i, j), id(i + 1, j), id(i + 1, j + 1));
      soup.AddTriangle(id(i, j), id(i + 1, j + 1), id(i, j + 1));
    }
  }
  return soup;
}

VectorSoup MakeRandomTriangles(int count, const Vec3f& lo, const Vec3f& hi, float maxSize, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f), offset(-1.0f, 1.0f);
  VectorSoup soup;
  for (int i = 0; i < count; ++i) {
    const Vec3f base(lo.x + (hi.x - lo.x) * unit(random), lo.y + (hi.y - lo.y) * unit(random),
                     lo.z + (hi.z - lo.z) * unit(random));
    const float size = maxSize * unit(random);
    // All three corners use the one size drawn for the triangle and lie up to that far from base
    // on each axis, so triangles can stick out of the lo to hi box by up to maxSize.
    auto corner = [&] { return base + Vec3f(offset(random), offset(random), offset(random)) * size; };
    const Vec3f a = corner(), b = corner(), c = corner();
    soup.AddTriangle(a, b, c);
  }
  return soup;
}

VectorSoup MakeTinyAndFlat(uint32_t seed) {
  VectorSoup soup = MakeBox({0.1f, 0.2f, 0.3f}, {0.4f, 0.35f, 0.5f}, 40);
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int i = 0; i < 600; ++i) {
    const Vec3f p(0.1f + 0.3f * unit(random), 0.2f + 0.15f * unit(random), 0.3f + 0.2f * unit(random));
    if (i % 2) {
      // A sliver lying in a coordinate plane: extent 0 on one axis, under 0.001 on another.
      soup.AddTriangle(p, p + Vec3f(0.02f, 0, 0), p + Vec3f(0.01f, 0.0005f, 0));
    } else {
      // A speck whose extent is s, at most 0.0008, on all three axes.
      const float s = 0.0008f * unit(random);
      soup.AddTriangle(p, p + Vec3f(s, 0, 0.3f * s), p + Vec3f(0, s, s));
    }
  }
  return soup;
}

namespace {

std::optional<VectorSoup> ReadOff(std::istream& in) {
  std::string magic;
  int nv = 0, nf = 0, ne = 0;
  if (!(in >> magic >> nv >> nf >> ne) || magic != "OFF") return std::nullopt;
  VectorSoup soup;
  for (int i = 0; i < nv; ++i) {
    float x, y, z;
    in >> x >> y >> z;
    soup.AddVertex({x, y, z});
  }
  for (int f = 0; f < nf; ++f) {
    int k = 0;
    in >> k;
    std::vector<int> ids(static_cast<size_t>(k));
    for (int& id : ids) in >> id;
    // Splits a polygon into a fan around its first corner: 0 1 2 3 becomes (0, 1, 2) and (0, 2,
    // 3). Faces with fewer than three corners add nothing.
    for (int j = 1; j + 1 < k; ++j) soup.AddTriangle(ids[0], ids[static_cast<size_t>(j)], ids[static_cast<size_t>(j + 1)]);
  }
  // A failed read leaves the stream failed, so this one test catches a short or malformed file
  // from either loop.
  if (!in) return std::nullopt;
  return soup;
}

std::optional<VectorSoup> ReadStl(const std::string& bytes) {
  VectorSoup soup;
  // A binary header may also begin with "solid", hence the second test for "facet".
  if (bytes.rfind("solid", 0) == 0 && bytes.find("facet") != std::string::npos) {
    std::istringstream in(bytes);
    std::string word;
    std::vector<Vec3f> corners;
    while (in >> word) {
      if (word != "vertex") continue;
      Vec3f p;
      in >> p.x >> p.y >> p.z;
      corners.push_back(p);
      if (corners.size() == 3) {
        soup.AddTriangle(corners[0], corners[1], corners[2]);
        corners.clear();
      }
    }
    return soup;
  }
  if (bytes.size() < 84) return std::nullopt;
  uint32_t count = 0;
  std::memcpy(&count, bytes.data() + 80, 4);
  // Binary layout: 80 header bytes, a 4-byte count, then 50 bytes per triangle, so two triangles
  // need 184 bytes. Checking here keeps the copies below within the buffer.
  if (bytes.size() < 84 + 50 * static_cast<size_t>(count)) return std::nullopt;
  for (uint32_t i = 0; i < count; ++i) {
    float f[9];
    // Skips the 12-byte normal and copies the nine corner floats; the second triangle's start at
    // byte 146. memcpy is used because these offsets need not be aligned for float.
    std::memcpy(f, bytes.data() + 84 + 50 * static_cast<size_t>(i) + 12, sizeof f);
    soup.AddTriangle({f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[6], f[7], f[8]});
  }
  return soup;
}

}  // namespace

std::optional<VectorSoup> LoadSharedMesh(const std::string& fileName) {
  std::ifstream file(std::string(KLASTOR_SHARED_MESHES) + "/" + fileName, std::ios::binary);
  if (!file) return std::nullopt;
  // The suffix match is case-sensitive, and any other name is read as STL.
  if (fileName.size() > 4 && fileName.substr(fileName.size() - 4) == ".off") return ReadOff(file);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return ReadStl(bytes.str());
}

MObject AddToScene(const VectorSoup& soup, const std::string& name, const MMatrix& transform) {
  MPointArray points;
  for (const auto& v : soup.vertices) points.append(v.x, v.y, v.z);
  MIntArray counts, connects;
  for (int t = 0; t < soup.NumTriangles(); ++t) counts.append(3);
  for (int i : soup.indices) connects.append(i);
  return headless::Scene::Instance().AddMesh(name, points, counts, connects, transform);
}

}  // namespace sampler_test
