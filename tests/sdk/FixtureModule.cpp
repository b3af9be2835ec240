// A minimal plug-in module for the loader tests: one node type "FixtureNode".
// Built several times: FIXTURE_API_VERSION, when defined, is exported as
// MApiVersion; FIXTURE_INIT_FAILS makes initializePlugin fail after registering.
#include "maya/MFnNumericAttribute.h"
#include "maya/MFnPlugin.h"
#include "maya/MPxNode.h"

namespace {

constexpr unsigned int kFixtureId = 0x7F201;

class FixtureNode : public MPxNode {
 public:
  static void* creator() { return new FixtureNode; }
  static MStatus initialize() {
    MFnNumericAttribute numeric;
    return addAttribute(numeric.create("value", "v", MFnNumericData::kInt, 7));
  }
};

}  // namespace

#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))

#ifdef FIXTURE_API_VERSION
FIXTURE_EXPORT const char MApiVersion[] = FIXTURE_API_VERSION;
#endif

FIXTURE_EXPORT MStatus initializePlugin(MObject object) {
  MFnPlugin plugin(object, "fixture", "1", "Any");
  MStatus status = plugin.registerNode("FixtureNode", MTypeId(kFixtureId), FixtureNode::creator,
                                       FixtureNode::initialize);
#ifdef FIXTURE_INIT_FAILS
  if (status) status = MStatus::kFailure;
#endif
  return status;
}

FIXTURE_EXPORT MStatus uninitializePlugin(MObject object) {
  MFnPlugin plugin(object);
  return plugin.deregisterNode(MTypeId(kFixtureId));
}
