// Function-set type tags of host objects. The headless host knows only the kinds
// the plug-in and the command-line tool use.
#pragma once

class MFn {
 public:
  enum Type {
    kInvalid = 0,
    kBase,
    kNamedObject,
    kDependencyNode,
    kDagNode,
    kTransform,
    kMesh,
    kData,
    kMeshData,
    kGeometryData,
    kPointArrayData,
    kVectorArrayData,
    kMatrixData,
    kNumericData,
    kPluginData,
    kPluginDependNode,
    kAttribute,
    kTypedAttribute,
    kNumericAttribute,
    kCompoundAttribute,
    kPlugin,
  };
};
