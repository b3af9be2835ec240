// Module loading: opens plug-in modules with the platform loader by the caller's
// path only, checks their API version, and calls their entry points.
#include "headless/Modules.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "headless/Graph.h"
#include "maya/MGlobal.h"
#include "maya/MTypes.h"

namespace headless {
namespace {

#define KLASTOR_STRINGIFY2(x) #x
#define KLASTOR_STRINGIFY(x) KLASTOR_STRINGIFY2(x)
constexpr const char* kHostApiVersion = KLASTOR_STRINGIFY(MAYA_API_VERSION);

using EntryPoint = MStatus (*)(MObject);

struct LoadedModule {
  std::string path;
  void* handle = nullptr;
  MObject plugin;
};

// Modules stay open at process exit on purpose: nodes of their types may still
// be in the scene, whose destruction runs their code.
std::vector<LoadedModule>& Loaded() {
  static auto* modules = new std::vector<LoadedModule>();
  return *modules;
}

// dlopen searches the library path for a name without a slash; an absolute path
// makes it look at exactly the named file.
std::string Resolve(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

MStatus Fail(const std::string& path, const std::string& why, MStatus status = MStatus::kFailure) {
  MGlobal::displayError(MString("cannot load module " + path + ": " + why));
  return status;
}

std::vector<LoadedModule>::iterator Find(const std::string& resolved) {
  auto& loaded = Loaded();
  auto it = loaded.begin();
  while (it != loaded.end() && it->path != resolved) ++it;
  return it;
}

EntryPoint Symbol(void* handle, const char* name) {
  return reinterpret_cast<EntryPoint>(dlsym(handle, name));
}

}  // namespace

MStatus LoadPlugin(const std::string& path) {
  if (path.empty()) return Fail(path, "no path given", MStatus::kInvalidParameter);
  const std::string resolved = Resolve(path);
  if (Find(resolved) != Loaded().end()) return Fail(resolved, "already loaded", MStatus::kInvalidParameter);

  void* handle = dlopen(resolved.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return Fail(resolved, dlerror());
  const auto* version = static_cast<const char*>(dlsym(handle, "MApiVersion"));
  EntryPoint initialize = Symbol(handle, "initializePlugin");
  EntryPoint uninitialize = Symbol(handle, "uninitializePlugin");
  std::string problem;
  if (!version) {
    problem = "it exports no MApiVersion";
  } else if (std::strcmp(version, kHostApiVersion) != 0) {
    problem = std::string("it was built for API version ") + version + ", this host is " + kHostApiVersion;
  } else if (!initialize || !uninitialize) {
    problem = "it does not export initializePlugin and uninitializePlugin";
  }
  if (!problem.empty()) {
    dlclose(handle);
    return Fail(resolved, problem);
  }

  MObject plugin = NewPluginObject(resolved);
  const MStatus status = initialize(plugin);
  if (!status) {
    if (Registry::Instance().DropRegistrationsOf(plugin.impl())) dlclose(handle);
    return Fail(resolved, "initializePlugin failed", status);
  }
  Loaded().push_back({resolved, handle, plugin});
  return MStatus::kSuccess;
}

MStatus UnloadPlugin(const std::string& path) {
  const auto it = Find(Resolve(path));
  if (it == Loaded().end()) {
    MGlobal::displayError(MString("cannot unload module " + path + ": it is not loaded"));
    return MStatus::kInvalidParameter;
  }
  const MStatus status = Symbol(it->handle, "uninitializePlugin")(it->plugin);
  if (!status) {
    MGlobal::displayError(MString("cannot unload module " + it->path + ": uninitializePlugin failed"));
    return status;
  }
  // Whatever the plug-in left registered goes now, since its code goes with it.
  if (!Registry::Instance().DropRegistrationsOf(it->plugin.impl())) {
    MGlobal::displayError(MString("cannot unload module " + it->path + ": its types are still in use"));
    return MStatus::kFailure;
  }
  dlclose(it->handle);
  Loaded().erase(it);
  return MStatus::kSuccess;
}

bool IsPluginLoaded(const std::string& path) { return Find(Resolve(path)) != Loaded().end(); }

}  // namespace headless
