// Polygon mesh storage of the headless host, and the mesh-data object that carries
// a mesh along connections.
//
// Polygons are stored as counts and a flat list of vertex ids, like the host's
// mesh creation call receives them. Triangulation is a fan from each polygon's
// first vertex. Face-vertex normals are kept per polygon corner as set: a list of
// normal values and, once any normal is set, one index into it per corner (-1 for
// none). A value set right after the same value (bit for bit) shares its entry,
// so a flat face costs one value, not one per corner: fragments set millions.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "headless/Object.h"
#include "maya/MMatrix.h"
#include "maya/MPoint.h"
#include "maya/MVector.h"

namespace headless {

class MeshGeometry {
 public:
  std::vector<MPoint> points;
  std::vector<int> polygonCounts;
  std::vector<int> polygonConnects;

  // Checks counts and ids; false leaves the mesh unchanged.
  bool Assign(std::vector<MPoint> pts, std::vector<int> counts, std::vector<int> connects);

  int NumPolygons() const { return static_cast<int>(polygonCounts.size()); }
  int PolygonOffset(int face) const { return offsets_[face]; }
  int PolygonSize(int face) const { return polygonCounts[face]; }
  int PolygonVertex(int face, int corner) const { return polygonConnects[offsets_[face] + corner]; }
  // Newell normal of the polygon from the given positions, unit length (zero when degenerate).
  MVector PolygonNormal(int face, const std::vector<MPoint>& positions) const;

  // Splits the faces off so that they share no vertex with the other faces; the
  // extracted faces stay connected among themselves and keep their indices.
  void ExtractFaces(const std::vector<int>& faces);
  const std::vector<int>& ExtractedFaces() const { return extracted_; }

  void SetFaceVertexNormal(int face, int vertex, const MVector& normal);
  // The normal set for (face, vertex), if any.
  std::optional<MVector> FaceVertexNormal(int face, int vertex) const;
  // (face, vertex) pairs with a normal set.
  int NumFaceVertexNormals() const;

 private:
  void RebuildOffsets();

  std::vector<int> offsets_;
  std::vector<int> extracted_;
  std::vector<MVector> normalValues_;
  std::vector<int> normalOfCorner_;  // per entry of polygonConnects, index into normalValues_; empty until one is set
};

// A mesh value as it travels along a connection or sits on an attribute. The
// world matrix is that of the shape that produced it (identity for free data).
class MeshDataImpl final : public ObjectImpl {
 public:
  MFn::Type Type() const override { return MFn::kMeshData; }
  bool HasFn(MFn::Type type) const override {
    return type == MFn::kMeshData || type == MFn::kGeometryData || type == MFn::kData || type == MFn::kBase;
  }

  std::shared_ptr<MeshGeometry> geometry = std::make_shared<MeshGeometry>();
  MMatrix worldMatrix;
};

}  // namespace headless
