// The read-only triangle interface that the kd-tree, the ray queries and the
// sampler work on: one flat array of vertex positions and one flat array of
// vertex indices, three per triangle (triangle t uses entries 3t, 3t+1, 3t+2).
// No adjacency and no per-face data.
#pragma once

#include <type_traits>

#include "core/Bounds.h"
#include "core/Vec.h"

namespace Tessivar {

// One vertex, position only; laid out as a Vec3f (x, y, z floats), so an array of
// them is read as packed float triples.
struct VertexPosition {
  float x = 0.0f, y = 0.0f, z = 0.0f;

  Vec3f AsVec() const { return {x, y, z}; }
};

static_assert(sizeof(VertexPosition) == sizeof(Vec3f) && std::is_standard_layout_v<VertexPosition>,
              "VertexPosition is laid out as a Vec3f");

// Abstract soup. The five virtual operations keep this order. There is no virtual
// destructor: an owner destroys a soup as its concrete type (the destructor here is
// protected so that nothing can delete through the interface).
template <typename Vertex>
class TriangleSoup {
 public:
  // Number of index entries, always three times the number of triangles.
  virtual int NumIndices() const = 0;
  // First index entry; valid for NumIndices() entries while the soup lives.
  virtual const int* Indices() const = 0;
  virtual int NumVertices() const = 0;
  // First vertex; valid for NumVertices() entries while the soup lives.
  virtual const Vertex* Vertices() const = 0;
  // Box of all vertices, used or not; the empty box (+FLT_MAX, -FLT_MAX) when there
  // are none.
  virtual Bounds3f ComputeBounds() const = 0;

 protected:
  TriangleSoup() = default;
  TriangleSoup(const TriangleSoup&) = default;
  TriangleSoup& operator=(const TriangleSoup&) = default;
  ~TriangleSoup() = default;
};

}  // namespace Tessivar
