// The scene of the headless host: every node that exists, in creation order.
//
// One process-wide scene, as in the host. Tools and tests build input meshes with
// AddMesh and read what the plug-in created (the fragments) back with MeshShapes.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "headless/Dag.h"
#include "maya/MIntArray.h"
#include "maya/MMatrix.h"
#include "maya/MObject.h"
#include "maya/MPointArray.h"

namespace headless {

class Scene {
 public:
  static Scene& Instance();

  // Removes every node.
  void Clear();

  // A new transform under parent (world when null), named baseName plus a number.
  std::shared_ptr<TransformNode> CreateTransform(const std::string& baseName, const MMatrix& matrix = MMatrix(),
                                                 TransformNode* parent = nullptr);
  std::shared_ptr<MeshShapeNode> CreateMeshShape(TransformNode& parent, const std::string& baseName);

  // A transform with a mesh shape under it; returns the shape, or a null object
  // when counts and ids do not describe a valid mesh.
  MObject AddMesh(const std::string& name, const MPointArray& points, const MIntArray& counts,
                  const MIntArray& connects, const MMatrix& transform = MMatrix());

  // Registers a node created elsewhere (plug-in nodes) so that it is part of the scene.
  void AddNode(const std::shared_ptr<Node>& node);

  const std::vector<std::shared_ptr<Node>>& Nodes() const { return nodes_; }
  std::vector<std::shared_ptr<MeshShapeNode>> MeshShapes() const;
  std::shared_ptr<Node> FindNode(const std::string& name) const;

  // Gives the node this name, or the name with a number appended when it is taken.
  std::string Rename(Node& node, const std::string& name);

  // baseName followed by a number, counting from 1, that no node uses yet.
  std::string UniqueName(const std::string& baseName);

 private:
  std::vector<std::shared_ptr<Node>> nodes_;
  std::unordered_set<std::string> names_;
  std::unordered_map<std::string, int> nextSuffix_;
};

}  // namespace headless
