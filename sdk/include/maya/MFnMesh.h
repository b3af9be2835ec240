// Function set on a polygon mesh: a mesh shape in the scene or a mesh-data value.
//
// World-space queries apply the shape's inclusive matrix (or the matrix carried by
// mesh data). Triangulation is a fan from each polygon's first vertex. getPath
// (from MFnDagNode) works on a shape only.
#pragma once

#include "maya/MFnDagNode.h"
#include "maya/MIntArray.h"
#include "maya/MObject.h"
#include "maya/MPointArray.h"
#include "maya/MStatus.h"
#include "maya/MTypes.h"
#include "maya/MVector.h"

namespace headless {
class MeshGeometry;
}
class MMatrix;

class MFnMesh : public MFnDagNode {
 public:
  MFnMesh() = default;
  explicit MFnMesh(const MObject& object, MStatus* status = nullptr);

  MFn::Type type() const override { return MFn::kMesh; }
  MStatus setObject(const MObject& object) override;

  int numVertices(MStatus* status = nullptr) const;
  int numPolygons(MStatus* status = nullptr) const;
  int numFaceVertices(MStatus* status = nullptr) const;

  MStatus getPoints(MPointArray& points, MSpace::Space space = MSpace::kObject) const;
  MStatus getPoint(int vertexId, MPoint& point, MSpace::Space space = MSpace::kObject) const;
  // Triangles per polygon, and three vertex ids per triangle for all polygons in order.
  MStatus getTriangles(MIntArray& triangleCounts, MIntArray& triangleVertices) const;
  MStatus getPolygonVertices(int polygonId, MIntArray& vertexList) const;
  MStatus getPolygonNormal(int polygonId, MVector& normal, MSpace::Space space = MSpace::kObject) const;
  MStatus getPolygonTriangleVertices(int polygonId, int triangleId, int vertexList[3]) const;

  // Creates a mesh with exactly these polygons (polygon i as given). With a null
  // parent a new transform and shape are added to the scene and the transform is
  // returned; with a mesh-data owner the data is filled and returned; with a
  // transform parent a shape is put under it. The function set then refers to
  // the new mesh.
  MObject create(int numVertices, int numPolygons, const MPointArray& vertexArray, const MIntArray& polygonCounts,
                 const MIntArray& polygonConnects, const MObject& parentOrOwner = MObject::kNullObj,
                 MStatus* status = nullptr);

  // The faces no longer share vertices with the other faces; indices unchanged.
  // A translation is not supported by the headless host and must be null.
  MStatus extractFaces(const MIntArray& faceList, const MVector* translation = nullptr);
  MStatus setFaceVertexNormal(const MVector& normal, int faceId, int vertexId, MSpace::Space space = MSpace::kObject);
  MStatus getFaceVertexNormal(int faceId, int vertexId, MVector& normal, MSpace::Space space = MSpace::kObject) const;

  // Stand-in access: the geometry behind the function set and its world matrix.
  headless::MeshGeometry* geometry() const;
  MMatrix worldMatrix() const;
};
