// Module loading of the headless host: plug-ins are shared libraries opened with
// the platform loader by the path the caller gives.
//
// A module must export the data "MApiVersion" (a string equal to this host's API
// version, "201104"), and the functions initializePlugin and uninitializePlugin
// (extern "C", taking the plug-in MObject and returning MStatus). The path is the
// only place looked at: a relative path is taken relative to the working
// directory as the caller named it, and no search path or environment variable
// is consulted. Failures are shown with MGlobal::displayError.
#pragma once

#include <string>

#include "maya/MObject.h"
#include "maya/MStatus.h"

namespace headless {

// Opens the module, checks MApiVersion, and calls initializePlugin. Refused:
// a path already loaded (kInvalidParameter), a module that cannot be opened or
// lacks an export or has another API version (kFailure; initializePlugin is not
// called). When initializePlugin fails, its status is returned, the host drops
// whatever the module registered (the plug-in does not undo its own
// registrations, and their code is about to go) and closes it again.
MStatus LoadPlugin(const std::string& path);
// Calls uninitializePlugin and closes the module. When uninitializePlugin fails
// (a type still in use, for instance) its status is returned and the module
// stays loaded; a path that is not loaded is kInvalidParameter.
MStatus UnloadPlugin(const std::string& path);
bool IsPluginLoaded(const std::string& path);

// A plug-in object for code linked into the process itself (tests, tools that
// register their own types): what LoadPlugin hands to initializePlugin.
MObject NewPluginObject(const std::string& name);

}  // namespace headless
