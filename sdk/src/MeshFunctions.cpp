// MFnMesh and MFnMeshData over the headless host's mesh shapes and mesh data.
#include <typeinfo>

#include "headless/Dag.h"
#include "headless/Mesh.h"
#include "headless/Scene.h"
#include "maya/MFnMesh.h"
#include "maya/MFnMeshData.h"
#include "headless/Status.h"

using headless::Report;
using headless::As;
using headless::MeshDataImpl;
using headless::MeshGeometry;
using headless::MeshShapeNode;

namespace {

// Positions of the mesh in the requested space.
std::vector<MPoint> Positions(const MeshGeometry& g, const MMatrix& world, MSpace::Space space) {
  // Any space other than kWorld is treated as object space.
  if (space != MSpace::kWorld) return g.points;
  std::vector<MPoint> result;
  result.reserve(g.points.size());
  for (const MPoint& p : g.points) result.push_back(p * world);
  return result;
}

}  // namespace

MFnMesh::MFnMesh(const MObject& object, MStatus* status) { Report(status, setObject(object)); }

// Only direct children are searched, and the first mesh shape wins. The recursive call then binds
// the shape itself, so geometry and worldMatrix do not meet a transform. A transform without such
// a child goes on to the check below.
MStatus MFnMesh::setObject(const MObject& object) {
  // A transform with a mesh shape under it stands for that shape, as in the host.
  if (auto* transform = As<headless::TransformNode>(object)) {
    for (const auto& child : transform->children) {
      if (std::dynamic_pointer_cast<MeshShapeNode>(child)) return setObject(MObject(child));
    }
  }
  if (!object.hasFn(MFn::kMesh) && !object.hasFn(MFn::kMeshData)) {
    object_ = MObject();
    return MStatus::kInvalidParameter;
  }
  object_ = object;
  return MStatus::kSuccess;
}

// Returns the geometry that the shape or data object holds, not a copy, so the editing methods
// change that object directly.
MeshGeometry* MFnMesh::geometry() const {
  // Both classes are final, so comparing the exact type is the cast, without a
  // search of the hierarchy on every call (a fragment makes several per cap face).
  headless::ObjectImpl* impl = object_.impl();
  if (!impl) return nullptr;
  const std::type_info& type = typeid(*impl);
  if (type == typeid(MeshShapeNode)) return static_cast<MeshShapeNode*>(impl)->geometry.get();
  if (type == typeid(MeshDataImpl)) return static_cast<MeshDataImpl*>(impl)->geometry.get();
  return nullptr;
}

// A shape works its matrix out from its place in the DAG, while mesh data carries the matrix
// stored with it, such as the one MeshShapeNode::Compute records for worldMesh.
MMatrix MFnMesh::worldMatrix() const {
  if (auto* shape = As<MeshShapeNode>(object_)) return shape->InclusiveMatrix();
  if (auto* data = As<MeshDataImpl>(object_)) return data->worldMatrix;
  return MMatrix();
}

int MFnMesh::numVertices(MStatus* status) const {
  const MeshGeometry* g = geometry();
  Report(status, g ? MStatus::kSuccess : MStatus::kInvalidParameter);
  return g ? static_cast<int>(g->points.size()) : 0;
}

int MFnMesh::numPolygons(MStatus* status) const {
  const MeshGeometry* g = geometry();
  Report(status, g ? MStatus::kSuccess : MStatus::kInvalidParameter);
  return g ? g->NumPolygons() : 0;
}

// Counts corners, not distinct vertices: a cube of six quads gives 24, although it has 8 vertices.
int MFnMesh::numFaceVertices(MStatus* status) const {
  const MeshGeometry* g = geometry();
  Report(status, g ? MStatus::kSuccess : MStatus::kInvalidParameter);
  return g ? static_cast<int>(g->polygonConnects.size()) : 0;
}

// The output is replaced as a whole, and left untouched when no mesh is bound.
MStatus MFnMesh::getPoints(MPointArray& points, MSpace::Space space) const {
  const MeshGeometry* g = geometry();
  if (!g) return MStatus::kInvalidParameter;
  points.values() = Positions(*g, worldMatrix(), space);
  return MStatus::kSuccess;
}

// Transforms just the one point, where going through Positions would convert the whole mesh on
// each call.
MStatus MFnMesh::getPoint(int vertexId, MPoint& point, MSpace::Space space) const {
  const MeshGeometry* g = geometry();
  if (!g || vertexId < 0 || vertexId >= static_cast<int>(g->points.size())) return MStatus::kInvalidParameter;
  point = space == MSpace::kWorld ? g->points[vertexId] * worldMatrix() : g->points[vertexId];
  return MStatus::kSuccess;
}

// Each polygon becomes a fan around its first corner. A face of five corners gives a count of 3
// and the corner triples 0 1 2, 0 2 3 and 0 3 4. Assign admits no face with fewer than three
// corners, so n - 2 is at least 1.
MStatus MFnMesh::getTriangles(MIntArray& triangleCounts, MIntArray& triangleVertices) const {
  const MeshGeometry* g = geometry();
  if (!g) return MStatus::kInvalidParameter;
  triangleCounts.clear();
  triangleVertices.clear();
  for (int f = 0; f < g->NumPolygons(); ++f) {
    const int n = g->PolygonSize(f);
    triangleCounts.append(n - 2);
    for (int k = 1; k + 1 < n; ++k) {
      triangleVertices.append(g->PolygonVertex(f, 0));
      triangleVertices.append(g->PolygonVertex(f, k));
      triangleVertices.append(g->PolygonVertex(f, k + 1));
    }
  }
  return MStatus::kSuccess;
}

// The result holds mesh vertex ids in corner order, and keeps its old contents if the polygon id
// is out of range.
MStatus MFnMesh::getPolygonVertices(int polygonId, MIntArray& vertexList) const {
  const MeshGeometry* g = geometry();
  if (!g || polygonId < 0 || polygonId >= g->NumPolygons()) return MStatus::kInvalidParameter;
  vertexList.clear();
  for (int i = 0; i < g->PolygonSize(polygonId); ++i) vertexList.append(g->PolygonVertex(polygonId, i));
  return MStatus::kSuccess;
}

// In world space the normal is computed from transformed points, not by transforming the object
// normal, which keeps it perpendicular to the face under uneven scaling. The cost is converting
// all points of the mesh on each call.
MStatus MFnMesh::getPolygonNormal(int polygonId, MVector& normal, MSpace::Space space) const {
  const MeshGeometry* g = geometry();
  if (!g || polygonId < 0 || polygonId >= g->NumPolygons()) return MStatus::kInvalidParameter;
  // Object space reads the points in place: a fragment asks for the normal of every cap face.
  normal = space == MSpace::kWorld ? g->PolygonNormal(polygonId, Positions(*g, worldMatrix(), space))
                                   : g->PolygonNormal(polygonId, g->points);
  return MStatus::kSuccess;
}

MStatus MFnMesh::getPolygonTriangleVertices(int polygonId, int triangleId, int vertexList[3]) const {
  const MeshGeometry* g = geometry();
  if (!g || polygonId < 0 || polygonId >= g->NumPolygons()) return MStatus::kInvalidParameter;
  // A polygon of n corners has triangles 0 to n - 3, so a quad accepts 0 and 1. Triangle 1 of a
  // quad uses corners 0, 2 and 3, the same fan that getTriangles produces.
  if (triangleId < 0 || triangleId + 2 >= g->PolygonSize(polygonId)) return MStatus::kInvalidParameter;
  vertexList[0] = g->PolygonVertex(polygonId, 0);
  vertexList[1] = g->PolygonVertex(polygonId, triangleId + 1);
  vertexList[2] = g->PolygonVertex(polygonId, triangleId + 2);
  return MStatus::kSuccess;
}

// The owner decides where the mesh goes: mesh data receives the geometry itself, a transform gets
// a new shape below it, and a null owner gets a new transform and shape. The function set ends up
// bound to the data or the shape.
MObject MFnMesh::create(int numVertices, int numPolygons, const MPointArray& vertexArray,
                        const MIntArray& polygonCounts, const MIntArray& polygonConnects,
                        const MObject& parentOrOwner, MStatus* status) {
  // The point array may hold more than numVertices entries, and the surplus is ignored; the number
  // of polygon counts must match exactly.
  if (numVertices < 0 || static_cast<unsigned>(numVertices) > vertexArray.length() || numPolygons < 0 ||
      static_cast<unsigned>(numPolygons) != polygonCounts.length()) {
    Report(status, MStatus::kInvalidParameter);
    return MObject();
  }
  std::vector<MPoint> points(vertexArray.values().begin(), vertexArray.values().begin() + numVertices);
  auto geometry = std::make_shared<MeshGeometry>();
  // The topology is checked before the scene is touched, so a bad mesh leaves no empty transform
  // or shape behind.
  if (!geometry->Assign(std::move(points), polygonCounts.values(), polygonConnects.values())) {
    Report(status, MStatus::kInvalidParameter);
    return MObject();
  }
  auto& scene = headless::Scene::Instance();
  // The data object gets a new geometry and no scene node is made. The handle returned is the one
  // passed in.
  if (auto data = headless::SharedAs<MeshDataImpl>(parentOrOwner)) {
    data->geometry = geometry;
    object_ = parentOrOwner;
    Report(status, MStatus::kSuccess);
    return parentOrOwner;
  }
  std::shared_ptr<headless::TransformNode> transform = headless::SharedAs<headless::TransformNode>(parentOrOwner);
  MObject result;
  if (!transform) {
    // An owner that is not null but is neither mesh data nor a transform is an error, not a
    // request for a new transform.
    if (!parentOrOwner.isNull()) {
      Report(status, MStatus::kInvalidParameter);
      return MObject();
    }
    transform = scene.CreateTransform("polySurface");
    result = MObject(transform);
  }
  auto shape = scene.CreateMeshShape(*transform, "polySurfaceShape");
  shape->geometry = geometry;
  object_ = MObject(shape);
  // result is still null when the caller supplied the transform, so the shape is returned;
  // otherwise the new transform is. Callers that need the shape in both cases can read it from
  // this function set.
  if (result.isNull()) result = object_;
  Report(status, MStatus::kSuccess);
  return result;
}

// Moving the extracted faces is not supported, so a translation is refused. All ids are checked
// before any change: ExtractFaces would skip bad ones, while here a single bad id fails the call
// and leaves the mesh as it was.
MStatus MFnMesh::extractFaces(const MIntArray& faceList, const MVector* translation) {
  MeshGeometry* g = geometry();
  if (!g || translation) return MStatus::kInvalidParameter;
  for (int f : faceList.values()) {
    if (f < 0 || f >= g->NumPolygons()) return MStatus::kInvalidParameter;
  }
  g->ExtractFaces(faceList.values());
  return MStatus::kSuccess;
}

// Normals are stored in object space, so a world-space request is refused, not converted.
MStatus MFnMesh::setFaceVertexNormal(const MVector& normal, int faceId, int vertexId, MSpace::Space space) {
  MeshGeometry* g = geometry();
  if (!g || faceId < 0 || faceId >= g->NumPolygons() || space == MSpace::kWorld) return MStatus::kInvalidParameter;
  bool onFace = false;
  for (int i = 0; i < g->PolygonSize(faceId); ++i) onFace = onFace || g->PolygonVertex(faceId, i) == vertexId;
  // Without this check a vertex from another face could add a normal value that no corner refers
  // to.
  if (!onFace) return MStatus::kInvalidParameter;
  g->SetFaceVertexNormal(faceId, vertexId, normal);
  return MStatus::kSuccess;
}

MStatus MFnMesh::getFaceVertexNormal(int faceId, int vertexId, MVector& normal, MSpace::Space space) const {
  const MeshGeometry* g = geometry();
  if (!g || faceId < 0 || faceId >= g->NumPolygons() || space == MSpace::kWorld) return MStatus::kInvalidParameter;
  // An explicit normal takes precedence and is returned exactly as it was set.
  if (auto set = g->FaceVertexNormal(faceId, vertexId)) {
    normal = *set;
    return MStatus::kSuccess;
  }
  // Without an explicit normal the face's own normal is the shading normal.
  normal = g->PolygonNormal(faceId, g->points);
  return MStatus::kSuccess;
}

MFnMeshData::MFnMeshData(const MObject& object, MStatus* status) { Report(status, setObject(object)); }

// Makes a mesh data object outside the scene and binds to it. Passing the result to
// MFnMesh::create as the owner gives it its geometry.
MObject MFnMeshData::create(MStatus* status) {
  object_ = MObject(std::make_shared<MeshDataImpl>());
  Report(status, MStatus::kSuccess);
  return object_;
}
