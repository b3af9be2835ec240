// Scene helpers shared by the plug-in tests: input meshes, graph wiring, and
// measurements of the fragments the fracture adds to the scene.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "headless/Scene.h"
#include "maya/MDGModifier.h"
#include "maya/MFnDependencyNode.h"
#include "maya/MFnPointArrayData.h"
#include "maya/MIntArray.h"
#include "maya/MMatrix.h"
#include "maya/MPlug.h"
#include "maya/MPointArray.h"

namespace host_test {

// A closed cube of side 2 centred at the origin (six outward quads) under a new
// transform with this matrix; returns the shape.
inline MObject AddCube(const std::string& name, const MMatrix& transform = MMatrix()) {
  MPointArray points;
  for (int i = 0; i < 8; ++i) points.append(i & 1 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, i & 4 ? 1.0 : -1.0);
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  MIntArray counts(6, 4), connects;
  for (const auto& quad : quads) {
    for (int v : quad) connects.append(v);
  }
  return headless::Scene::Instance().AddMesh(name, points, counts, connects, transform);
}

inline MPlug Plug(const MObject& node, const char* name) { return MFnDependencyNode(node).findPlug(name); }

inline MObject CreateNode(const char* typeName) { return MDGModifier().createNode(typeName); }

inline MStatus Connect(const MPlug& from, const MPlug& to) {
  MDGModifier modifier;
  modifier.connect(from, to);
  return modifier.doIt();
}

// A "KlastorNode" fed by a cube and two seeds set directly on "samplesPoints"
// (one on each side of x = 0); returns the node, or a null object on failure.
inline MObject FractureNodeOnCubeWithTwoSeeds() {
  const MObject cube = AddCube("cube");
  const MObject fracture = CreateNode("KlastorNode");
  if (!Connect(Plug(cube, "worldMesh"), Plug(fracture, "inputMesh"))) return MObject();
  MPointArray seeds;
  seeds.append(-0.5, 0, 0);
  seeds.append(0.5, 0, 0);
  if (!Plug(fracture, "samplesPoints").setMObject(MFnPointArrayData().create(seeds))) return MObject();
  return fracture;
}

// Mesh shapes whose transform is named like a fragment ("seed<index>Fragment...").
inline std::vector<std::shared_ptr<headless::MeshShapeNode>> Fragments() {
  std::vector<std::shared_ptr<headless::MeshShapeNode>> fragments;
  for (const auto& shape : headless::Scene::Instance().MeshShapes()) {
    if (shape->parent && shape->parent->name.rfind("seed", 0) == 0) fragments.push_back(shape);
  }
  return fragments;
}

// Signed volume enclosed by the shape's polygons (fanned), from its vertex positions.
inline double Volume(const headless::MeshGeometry& g) {
  double volume = 0.0;
  for (int f = 0; f < g.NumPolygons(); ++f) {
    const MPoint& a = g.points[g.PolygonVertex(f, 0)];
    for (int k = 1; k + 1 < g.PolygonSize(f); ++k) {
      const MPoint& b = g.points[g.PolygonVertex(f, k)];
      const MPoint& c = g.points[g.PolygonVertex(f, k + 1)];
      volume += (a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x)) / 6.0;
    }
  }
  return volume;
}

}  // namespace host_test
