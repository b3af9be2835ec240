// Host-wide services: user messages and scene insertion.
#pragma once

#include "maya/MObject.h"
#include "maya/MStatus.h"
#include "maya/MString.h"

class MGlobal {
 public:
  // Each writes one line to standard error (unless echo is off, see
  // headless/Messages.h) and keeps it in the message log.
  static void displayError(const MString& message);
  static void displayWarning(const MString& message);
  static void displayInfo(const MString& message);

  // Adds a DAG node to the model. Nodes the headless host creates are already in
  // the scene, so this only checks the object: anything else is refused.
  static MStatus addToModel(const MObject& object, const MObject& parent = MObject::kNullObj);
};
