// The triangle soup of a host mesh: positions narrowed to float in the requested
// space and the host's triangulation, copied once and never changed afterwards.
//
// Trusts the host: getPoints yields one point per vertex and getTriangles three
// vertex ids per triangle in that numbering. Host statuses are not examined; a
// mesh with no vertices or no faces gives empty lists.
#pragma once

#include "core/List.h"
#include "maya/MFnMesh.h"
#include "maya/MTypes.h"
#include "sampler/TriangleSoup.h"

class TriangleSoupMaya final : public Tessivar::TriangleSoup<Tessivar::VertexPosition> {
 public:
  // Copies the mesh's points (in space, w dropped) and triangle vertex ids.
  TriangleSoupMaya(const MFnMesh& mesh, MSpace::Space space);
  ~TriangleSoupMaya() = default;

  int NumIndices() const override { return indices.num; }
  const int* Indices() const override { return indices.items; }
  int NumVertices() const override { return vertices.num; }
  const Tessivar::VertexPosition* Vertices() const override { return vertices.items; }
  Bounds3f ComputeBounds() const override;

  List<int> indices{16};
  List<Tessivar::VertexPosition> vertices{16};
};
