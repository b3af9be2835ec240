// Triangle soups for the sampler tests: an in-memory soup, generated shapes, the
// optional real meshes, and the way into the headless scene.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Vec.h"
#include "maya/MMatrix.h"
#include "maya/MObject.h"
#include "sampler/TriangleSoup.h"

namespace sampler_test {

class VectorSoup final : public Tessivar::TriangleSoup<Tessivar::VertexPosition> {
 public:
  int NumIndices() const override { return static_cast<int>(indices.size()); }
  const int* Indices() const override { return indices.data(); }
  int NumVertices() const override { return static_cast<int>(vertices.size()); }
  const Tessivar::VertexPosition* Vertices() const override { return vertices.data(); }
  Bounds3f ComputeBounds() const override;

  int AddVertex(const Vec3f& p);
  void AddTriangle(int a, int b, int c);
  void AddTriangle(const Vec3f& a, const Vec3f& b, const Vec3f& c);
  // Appends the other soup's triangles.
  void Append(const VectorSoup& other);
  int NumTriangles() const { return NumIndices() / 3; }
  Vec3f Corner(int triangle, int k) const { return vertices[static_cast<size_t>(indices[3 * triangle + k])].AsVec(); }

  std::vector<Tessivar::VertexPosition> vertices;
  std::vector<int> indices;
};

// Closed, outward-wound shapes.
VectorSoup MakeBox(const Vec3f& lo, const Vec3f& hi, int cellsPerEdge = 1);
VectorSoup MakeSphere(const Vec3f& center, float radius, int stacks, int slices);
VectorSoup MakeTorus(const Vec3f& center, float major, float minor, int around, int tube);
// Triangles with random corners in the box [lo, hi], of sizes up to maxSize.
VectorSoup MakeRandomTriangles(int count, const Vec3f& lo, const Vec3f& hi, float maxSize, uint32_t seed);
// A finely subdivided small box (axis-aligned, flat, tiny triangles) with slivers
// and specks below 0.001 scattered through it.
VectorSoup MakeTinyAndFlat(uint32_t seed);

// One of the shared real meshes (OFF or STL) as an unwelded soup, or nothing when
// the folder is absent.
std::optional<VectorSoup> LoadSharedMesh(const std::string& fileName);

// A new mesh shape in the headless scene with the soup's triangles.
MObject AddToScene(const VectorSoup& soup, const std::string& name, const MMatrix& transform = MMatrix());

}  // namespace sampler_test
