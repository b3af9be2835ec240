// The Klastor plug-in module: the host loads it, checks MApiVersion and calls
// initializePlugin, which registers, in this order, "SamplerNode" (0x80099,
// SamplerNode.h), the data type "KlastorData" (0x80777, KlastorNodeData.h) and
// "KlastorNode" (0x80097, KlastorNode.h). uninitializePlugin removes them in the
// same order, the data type before the node whose "output" holds it.
//
// Both entry points stop at the first failing step, print its status with
// MStatus::perror and the call's name ("registerNode", "registerData",
// "deregisterNode", "deregisterData") and return it; steps that succeeded before
// are not undone. Otherwise they return the status of the last step.
//
// The module also exports the constructor of Basquor::ReferenceCounted
// (ReferenceCounted.h) for other modules. The vendor text registered with the
// host is the build setting KLASTOR_PLUGIN_VENDOR.
#pragma once

#include "host/Export.h"
#include "maya/MObject.h"
#include "maya/MStatus.h"

extern "C" {
// The host API version the module was built for: "201104".
KLASTOR_EXPORT extern const char MApiVersion[];
KLASTOR_EXPORT MStatus initializePlugin(MObject object);
KLASTOR_EXPORT MStatus uninitializePlugin(MObject object);
}
