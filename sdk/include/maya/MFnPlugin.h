// Function set on the plug-in object the host hands to initializePlugin and
// uninitializePlugin: registers the plug-in's node and data types.
//
// Registration fails (kInvalidParameter) on a name or id already registered by
// anyone; registering a node runs its initializer, whose failure is returned and
// leaves the type unregistered. Deregistration fails (kInvalidParameter) on an id
// this plug-in did not register, and (kFailure) while nodes or data objects of the
// type still exist.
#pragma once

#include "maya/MFnBase.h"
#include "maya/MObject.h"
#include "maya/MPxData.h"
#include "maya/MPxNode.h"
#include "maya/MStatus.h"
#include "maya/MString.h"
#include "maya/MTypeId.h"

using MCreatorFunction = void* (*)();
using MInitializeFunction = MStatus (*)();

class MFnPlugin : public MFnBase {
 public:
  // Attaches to the plug-in object. The first attachment to an object (the one
  // in initializePlugin) records the vendor and versions; later ones, such as
  // uninitializePlugin's with "Unknown", leave them as they are.
  MFnPlugin(const MObject& object, const char* vendor = "Unknown", const char* version = "Unknown",
            const char* requiredApiVersion = "Any", MStatus* status = nullptr);

  MFn::Type type() const override { return MFn::kPlugin; }

  MStatus registerNode(const MString& typeName, const MTypeId& typeId, MCreatorFunction creatorFunction,
                       MInitializeFunction initFunction, MPxNode::Type type = MPxNode::kDependNode,
                       const MString* classification = nullptr);
  MStatus deregisterNode(const MTypeId& typeId);
  MStatus registerData(const MString& typeName, const MTypeId& typeId, MCreatorFunction creatorFunction,
                       MPxData::Type type = MPxData::kData);
  MStatus deregisterData(const MTypeId& typeId);

  MString name() const;
  MString vendor() const;
  MString version() const;
  MString apiVersion() const;
};
