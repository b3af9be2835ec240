// The dependency graph of the headless host: attribute definitions, registered
// node and data types, the plug state of each node, and pull evaluation.
//
// Invariants: a node with a type has one plug state per attribute of that type,
// in the type's attribute order (a compound's children follow it); an attribute
// belongs to at most one type. A computed plug (an attribute that some other one
// affects, or that is not writable) is dirty until its node's compute sets it
// clean; a connected destination is dirty until it has pulled its source. Marking
// a plug dirty spreads along attributeAffects, from a child to its parent and
// from a parent to its children, and along connections.
//
// Everything runs on the calling thread; nothing here locks. A pull that reaches
// a plug already being evaluated (a cycle) fails instead of recursing.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "headless/Object.h"
#include "maya/MObject.h"
#include "maya/MStatus.h"

class MPlug;
class MDataBlock;

namespace headless {

class Node;
struct NodeType;

// Creation function of a registered type: a new MPxNode or MPxData subclass object.
using CreatorFunction = void* (*)();
using InitializeFunction = MStatus (*)();

enum class AttributeKind { kNumeric, kTyped, kCompound };

class AttributeImpl : public ObjectImpl {
 public:
  MFn::Type Type() const override;
  bool HasFn(MFn::Type type) const override { return type == MFn::kAttribute || ObjectImpl::HasFn(type); }

  AttributeKind kind = AttributeKind::kNumeric;
  std::string longName;
  std::string shortName;
  int numericType = 0;            // MFnNumericData::Type of a numeric attribute
  int dataType = 0;               // MFnData::Type of a typed attribute
  unsigned int pluginDataId = 0;  // type id when dataType is MFnData::kPlugin
  double defaultNumber = 0.0;
  std::optional<double> minimum;
  std::optional<double> maximum;
  MObject defaultData;  // copied into every new node
  bool readable = true;
  bool writable = true;
  bool storable = true;
  bool hidden = false;
  bool connectable = true;

  std::vector<std::shared_ptr<AttributeImpl>> children;
  AttributeImpl* parent = nullptr;  // the compound holding this one, owned by it
  const NodeType* owner = nullptr;  // set once added to a node type
  int index = -1;                   // position in the owner's attribute list
};

struct NodeType {
  std::string name;
  unsigned int id = 0;
  CreatorFunction creator = nullptr;  // null for the host's own node kinds
  const ObjectImpl* plugin = nullptr;  // the plug-in that registered it
  std::vector<std::shared_ptr<AttributeImpl>> attributes;
  std::vector<std::vector<int>> affects;  // affects[a]: the attributes a affects
  std::vector<char> affected;             // affected[a]: some attribute affects a
  int liveNodes = 0;

  int Find(const std::string& longOrShortName) const;
  // The attribute's index in this type, or -1 when it belongs elsewhere.
  int IndexOf(const MObject& attribute) const;
  // True when the node's compute produces the value.
  bool IsComputed(int attribute) const;
};

struct DataType {
  std::string name;
  unsigned int id = 0;
  CreatorFunction creator = nullptr;
  int kind = 0;  // MPxData::Type
  const ObjectImpl* plugin = nullptr;
  int liveObjects = 0;
};

// Every registered node and data type. Names and ids are unique across both kinds.
class Registry {
 public:
  static Registry& Instance();

  std::shared_ptr<NodeType> FindNodeType(const std::string& name) const;
  std::shared_ptr<NodeType> FindNodeType(unsigned int id) const;
  std::shared_ptr<DataType> FindDataType(const std::string& name) const;
  std::shared_ptr<DataType> FindDataType(unsigned int id) const;

  // Adds the type and runs its initializer, which adds the attributes; a
  // duplicate name or id, or a failing initializer, registers nothing.
  MStatus RegisterNode(const std::string& name, unsigned int id, CreatorFunction creator,
                       InitializeFunction initializer, const ObjectImpl* plugin);
  MStatus RegisterData(const std::string& name, unsigned int id, CreatorFunction creator, int kind,
                       const ObjectImpl* plugin);
  // Refused (kInvalidParameter) for an unknown id or a type of another plug-in,
  // and (kFailure) while nodes or data objects of the type exist, since their code
  // lives in the plug-in.
  MStatus DeregisterNode(unsigned int id, const ObjectImpl* plugin);
  MStatus DeregisterData(unsigned int id, const ObjectImpl* plugin);
  // Removes every type the plug-in registered; false, removing nothing, while
  // any of them still has live nodes or data objects.
  bool DropRegistrationsOf(const ObjectImpl* plugin);

  // The type whose initializer is running (target of MPxNode::addAttribute).
  NodeType* Initializing() const { return initializing_; }
  // The host's own mesh shape type: outputs "worldMesh" and "outMesh".
  const std::shared_ptr<NodeType>& MeshShapeType();

 private:
  bool NameOrIdTaken(const std::string& name, unsigned int id) const;

  std::vector<std::shared_ptr<NodeType>> nodeTypes_;
  std::vector<std::shared_ptr<DataType>> dataTypes_;
  NodeType* initializing_ = nullptr;
};

struct PlugState {
  double number = 0.0;  // numeric attributes
  MObject data;         // typed attributes
  bool dirty = true;
  bool evaluating = false;
};

// Brings the plug up to date: pulls a connected destination from its source, or
// computes a dirty computed plug (a child whose compute answers kUnknownParameter
// is computed through its parent). Returns the first failing status; the stored
// value stays what it was.
MStatus Pull(Node& node, int attribute);
// Marks the plug and everything downstream of it dirty.
void MarkDirty(Node& node, int attribute);
// Marks the plug and its children clean.
void MarkClean(Node& node, int attribute);

// An independent copy of a data value (mesh, arrays, matrix, plug-in data through
// its type's creator and copy); null for a null object.
MObject CopyData(const MObject& data);
// Whether a typed attribute can hold this value (a null object always fits).
bool DataFits(const AttributeImpl& attribute, const MObject& data);

}  // namespace headless
