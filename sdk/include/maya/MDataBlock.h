// Host data block: the values of one node during its compute.
#pragma once

#include <memory>

#include "maya/MDataHandle.h"
#include "maya/MObject.h"
#include "maya/MPlug.h"
#include "maya/MStatus.h"

namespace headless {
class Node;
}

class MDataBlock {
 public:
  explicit MDataBlock(std::shared_ptr<headless::Node> node) : node_(std::move(node)) {}

  // Pulls the attribute (evaluating upstream as needed) and gives its handle; the
  // status is the pull's, or kInvalidParameter for an attribute of another type.
  MDataHandle inputValue(const MObject& attribute, MStatus* status = nullptr);
  MDataHandle inputValue(const MPlug& plug, MStatus* status = nullptr);
  // The handle to write an output through; nothing is evaluated.
  MDataHandle outputValue(const MObject& attribute, MStatus* status = nullptr);
  MDataHandle outputValue(const MPlug& plug, MStatus* status = nullptr);
  // The plug (and its children) counts as computed until something upstream changes.
  MStatus setClean(const MPlug& plug);
  MStatus setClean(const MObject& attribute);

 private:
  int Index(const MObject& attribute, MStatus* status) const;

  std::shared_ptr<headless::Node> node_;
};
