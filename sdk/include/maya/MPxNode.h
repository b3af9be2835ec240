// Base of plug-in node classes. The host creates one through the type's creator,
// evaluates it by calling compute for a dirty computed plug, and deletes it when
// the node is removed from the scene.
#pragma once

#include <memory>

#include "maya/MObject.h"
#include "maya/MStatus.h"
#include "maya/MString.h"
#include "maya/MTypeId.h"

class MPlug;
class MDataBlock;

namespace headless {
class Node;
class Scene;
}

class MPxNode {
 public:
  enum Type { kDependNode = 0 };

  MPxNode() = default;
  virtual ~MPxNode();
  MPxNode(const MPxNode&) = delete;
  MPxNode& operator=(const MPxNode&) = delete;

  // Called once the node is in the scene and thisMObject is valid.
  virtual void postConstructor();
  // Produces the value of plug and sets it clean. The default knows no plug:
  // kUnknownParameter, after which the host tries a child plug's parent.
  virtual MStatus compute(const MPlug& plug, MDataBlock& dataBlock);

  // The scene node this object belongs to.
  MObject thisMObject() const;
  MTypeId typeId() const;
  MString typeName() const;
  MString name() const;
  // The node's data block, for reading or writing values outside an evaluation.
  MDataBlock forceCache();

  // Valid only inside a type's initializer: adds the attribute (with its
  // children) to the type being registered. Refused for a null or non-attribute
  // object, an attribute already added, or a long or short name already in use.
  static MStatus addAttribute(const MObject& attribute);
  // Valid only inside a type's initializer: a change of whenChanges makes
  // isAffected dirty. Both must already be attributes of the type.
  static MStatus attributeAffects(const MObject& whenChanges, const MObject& isAffected);

 private:
  friend class headless::Scene;
  std::weak_ptr<headless::Node> self_;
};
