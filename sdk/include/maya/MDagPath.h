// Path to a DAG node from the world; its inclusive matrix takes the node's
// positions to world space.
#pragma once

#include <memory>

#include "maya/MMatrix.h"
#include "maya/MObject.h"
#include "maya/MStatus.h"
#include "maya/MString.h"

namespace headless {
class DagNode;
}

class MDagPath {
 public:
  MDagPath() = default;
  explicit MDagPath(std::shared_ptr<headless::DagNode> node) : node_(std::move(node)) {}

  bool isValid() const { return node_ != nullptr; }
  MObject node(MStatus* status = nullptr) const;
  MMatrix inclusiveMatrix(MStatus* status = nullptr) const;
  MMatrix inclusiveMatrixInverse(MStatus* status = nullptr) const;
  MString fullPathName(MStatus* status = nullptr) const;

 private:
  std::shared_ptr<headless::DagNode> node_;
};
