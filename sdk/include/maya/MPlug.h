// Host plug: one attribute of one node. Reading a plug's value pulls it (dirty
// upstream nodes are evaluated first); setting it stores the value and marks
// everything downstream dirty.
#pragma once

#include <memory>

#include "maya/MObject.h"
#include "maya/MStatus.h"
#include "maya/MString.h"

class MPlugArray;

namespace headless {
class Node;
}

class MPlug {
 public:
  MPlug() = default;
  // The plug of this attribute on this node; null when the node has no such attribute.
  MPlug(const MObject& node, const MObject& attribute);
  MPlug(std::shared_ptr<headless::Node> node, int attributeIndex);

  bool isNull() const { return node_ == nullptr; }
  MObject node(MStatus* status = nullptr) const;
  MObject attribute(MStatus* status = nullptr) const;
  // "nodeName.longName".
  MString name(MStatus* status = nullptr) const;

  bool isCompound() const;
  unsigned int numChildren() const;
  MPlug child(unsigned int index, MStatus* status = nullptr) const;
  bool isChild() const;
  MPlug parent(MStatus* status = nullptr) const;

  bool isConnected() const;
  // Fills array with the plugs at the other end of this plug's connections: its
  // source when asDst, its destinations when asSrc. False when there are none.
  bool connectedTo(MPlugArray& array, bool asDst, bool asSrc, MStatus* status = nullptr) const;

  // Getters pull first and report the pull's status; after a failed pull they
  // still give the value the plug holds.
  MStatus getValue(MObject& value) const;
  MStatus getValue(int& value) const;
  MStatus getValue(float& value) const;
  MStatus getValue(double& value) const;
  int asInt(MStatus* status = nullptr) const;
  float asFloat(MStatus* status = nullptr) const;
  double asDouble(MStatus* status = nullptr) const;
  MObject asMObject(MStatus* status = nullptr) const;

  // Setters refuse (kInvalidParameter) a connected destination, a compound, and
  // data that does not fit the attribute. A numeric value beyond the attribute's
  // minimum or maximum is clamped to it, as the host's attribute editor does.
  MStatus setValue(const MObject& value);
  MStatus setValue(int value);
  MStatus setValue(float value);
  MStatus setValue(double value);
  MStatus setInt(int value) { return setValue(value); }
  MStatus setFloat(float value) { return setValue(value); }
  MStatus setDouble(double value) { return setValue(value); }
  MStatus setMObject(const MObject& value) { return setValue(value); }

  bool operator==(const MPlug& other) const { return node_ == other.node_ && attribute_ == other.attribute_; }
  bool operator!=(const MPlug& other) const { return !(*this == other); }
  // True when this is the plug of that attribute.
  bool operator==(const MObject& attribute) const;
  bool operator!=(const MObject& attribute) const { return !(*this == attribute); }

  // Stand-in access.
  headless::Node* nodeImpl() const { return node_.get(); }
  int attributeIndex() const { return attribute_; }

 private:
  MStatus SetNumber(double value);

  std::shared_ptr<headless::Node> node_;
  int attribute_ = -1;
};
