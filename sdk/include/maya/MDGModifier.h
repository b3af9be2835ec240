// Host graph edits. Nodes are created at once (so their plugs can be found right
// away); connections and deletions are queued and carried out by doIt, in order.
#pragma once

#include <vector>

#include "maya/MObject.h"
#include "maya/MPlug.h"
#include "maya/MStatus.h"
#include "maya/MString.h"

class MDGModifier {
 public:
  // A new node of a registered type, named after the type plus a number; null
  // and kInvalidParameter for an unknown type name.
  MObject createNode(const MString& typeName, MStatus* status = nullptr);
  // Queues a connection from source to destination.
  MStatus connect(const MPlug& source, const MPlug& destination);
  MStatus disconnect(const MPlug& source, const MPlug& destination);
  // Queues the removal of a node and of its connections.
  MStatus deleteNode(const MObject& node);
  // Carries out the queued edits; stops at and returns the first failure (a
  // connection between plugs whose values do not match, into a destination that
  // already has a source or is not writable, or that would close a cycle).
  MStatus doIt();

 private:
  enum class EditKind { kConnect, kDisconnect, kDelete };
  struct Edit {
    EditKind kind;
    MPlug source;
    MPlug destination;
    MObject node;
  };
  std::vector<Edit> edits_;
};
