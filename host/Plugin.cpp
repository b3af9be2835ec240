/*
 * Connects the module to the host: loading registers two node types and one data type, and
 * unloading removes them by the same ids. Each step starts only once the status of the one before
 * has been tested, so a failure leaves the later steps untried.
 */
#include "host/Plugin.h"

#include "host/KlastorNode.h"
#include "host/KlastorNodeData.h"
#include "host/SamplerNode.h"
#include "maya/MFnPlugin.h"

const char MApiVersion[] = "201104";

MStatus initializePlugin(MObject object) {
  MFnPlugin plugin(object, KLASTOR_VENDOR, "2011", "Any");
  MStatus status = plugin.registerNode("SamplerNode", Sampler::id, Sampler::creator, Sampler::initialize,
                                       MPxNode::kDependNode);
  if (!status) {
    status.perror("registerNode");
    return status;
  }
  // Comes before KlastorNode because that node's "output" holds this type, so the host already
  // knows the id when KlastorNode::initialize runs.
  status = plugin.registerData(KlastorNodeData::typeName, KlastorNodeData::id, KlastorNodeData::creator,
                               MPxData::kGeometryData);
  if (!status) {
    status.perror("registerData");
    return status;
  }
  status = plugin.registerNode("KlastorNode", KlastorNode::id, KlastorNode::creator, KlastorNode::initialize,
                               MPxNode::kDependNode);
  // The last step needs no early return: its status, good or bad, is the result.
  if (!status) status.perror("registerNode");
  return status;
}

MStatus uninitializePlugin(MObject object) {
  MFnPlugin plugin(object, "Unknown", "Unknown", "Any");
  MStatus status = plugin.deregisterNode(Sampler::id);
  if (!status) {
    status.perror("deregisterNode");
    return status;
  }
  status = plugin.deregisterData(KlastorNodeData::id);
  if (!status) {
    status.perror("deregisterData");
    return status;
  }
  status = plugin.deregisterNode(KlastorNode::id);
  if (!status) status.perror("deregisterNode");
  return status;
}
