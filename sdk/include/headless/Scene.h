// The scene of the headless host: every node that exists, in creation order, and
// the connections between their plugs.
//
// One process-wide scene, as in the host. Tools and tests build input meshes with
// AddMesh and read what the plug-in created (the fragments) back with MeshShapes.
// A destination plug has at most one source; a connection between compounds
// joins their children pairwise, so a child of a connected compound takes its
// value from the matching child of the source.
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

  // A connection from one node's plug to another's (attribute indices of their types).
  struct Connection {
    std::shared_ptr<Node> source;
    int sourceAttribute;
    std::shared_ptr<Node> destination;
    int destinationAttribute;
  };

  // Removes every node and connection.
  void Clear();

  // A new node of a registered plug-in type, named after the type plus a number.
  // Null and kInvalidParameter for an unknown type name.
  MObject CreateNode(const std::string& typeName, MStatus* status = nullptr);
  // Takes the node and its connections out of the scene (its plugs' values go
  // when the last handle to it does).
  void RemoveNode(const std::shared_ptr<Node>& node);

  // Refused (kInvalidParameter): an attribute the node does not have, a
  // destination that is not writable or already has a source, values of
  // different kinds, or a connection that would close a cycle.
  MStatus Connect(const std::shared_ptr<Node>& source, int sourceAttribute, const std::shared_ptr<Node>& destination,
                  int destinationAttribute);
  MStatus Disconnect(const Node& source, int sourceAttribute, const Node& destination, int destinationAttribute);
  // The connection into this plug itself, or null.
  const Connection* ConnectionInto(const Node& node, int attribute) const;
  std::vector<const Connection*> ConnectionsOutOf(const Node& node, int attribute) const;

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
  bool Reaches(const Node& from, const Node& to) const;

  std::vector<std::shared_ptr<Node>> nodes_;
  std::vector<Connection> connections_;
  std::unordered_set<std::string> names_;
  std::unordered_map<std::string, int> nextSuffix_;
};

}  // namespace headless
