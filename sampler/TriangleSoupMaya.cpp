// Copying a host mesh into a triangle soup.
#include "sampler/TriangleSoupMaya.h"

#include "maya/MIntArray.h"
#include "maya/MPointArray.h"

TriangleSoupMaya::TriangleSoupMaya(const MFnMesh& mesh, MSpace::Space space) {
  const int vertexCount = mesh.numVertices();
  vertices.Resize(vertexCount);
  // A negative count from the host becomes zero, so the copy loop and ComputeBounds see an empty
  // list.
  vertices.num = vertexCount > 0 ? vertexCount : 0;

  MPointArray points;
  mesh.getPoints(points, space);
  for (int i = 0; i < vertices.num; ++i) {
    const MPoint& p = points[static_cast<unsigned int>(i)];
    vertices[i] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
  }

  MIntArray triangleCounts, triangleVertices;
  // Each three consecutive ids already form one triangle, so the per-face counts are fetched but
  // not kept.
  mesh.getTriangles(triangleCounts, triangleVertices);
  const int indexCount = static_cast<int>(triangleVertices.length());
  indices.Resize(indexCount);
  indices.num = indexCount;
  for (int k = 0; k < indexCount; ++k) indices[k] = triangleVertices[static_cast<unsigned int>(k)];
}

// Boxes the stored floats, not the host's doubles, so narrowing cannot leave a vertex outside.
Bounds3f TriangleSoupMaya::ComputeBounds() const {
  Bounds3f box;
  for (const Tessivar::VertexPosition& v : vertices) box.Add(v.AsVec());
  return box;
}
