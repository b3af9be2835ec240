// Host data handle: one attribute's value inside a node's data block, as compute
// reads and writes it. Valid while the node exists; a handle on an attribute the
// node does not have is null and reads as zero / a null object.
#pragma once

#include "maya/MObject.h"
#include "maya/MStatus.h"

class MPxData;

namespace headless {
class Node;
}

class MDataHandle {
 public:
  MDataHandle() = default;
  MDataHandle(headless::Node* node, int attributeIndex) : node_(node), attribute_(attributeIndex) {}

  bool isNull() const { return node_ == nullptr; }

  int asInt() const;
  float asFloat() const;
  double asDouble() const;
  // The mesh data held, or a null object when the value is not a mesh.
  MObject asMesh() const;
  // The plug-in data object held, or null.
  MPxData* asPluginData() const;
  // The data object held (null for numeric attributes or when empty).
  MObject data() const;
  // The handle of a child of this compound; null for any other attribute.
  MDataHandle child(const MObject& attribute) const;

  void set(int value);
  void set(float value);
  void set(double value);
  // Stores the object itself (not a copy); kInvalidParameter when it does not fit.
  MStatus set(const MObject& data);
  void setClean();

 private:
  void SetNumber(double value);

  headless::Node* node_ = nullptr;
  int attribute_ = -1;
};
