// Helpers the node initializers share.
#pragma once

#include <initializer_list>

#include "maya/MObject.h"
#include "maya/MPxNode.h"
#include "maya/MStatus.h"

// MPxNode::addAttribute for each attribute in order; the first failure is
// printed with MStatus::perror("addAttribute") and returned.
inline MStatus AddAttributes(std::initializer_list<MObject> attributes) {
  for (const MObject& attribute : attributes) {
    const MStatus status = MPxNode::addAttribute(attribute);
    if (!status) {
      status.perror("addAttribute");
      return status;
    }
  }
  return MStatus::kSuccess;
}
