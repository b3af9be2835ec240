// Kinds of data a typed attribute holds. The numbers of the kinds the plug-in
// names are the host's; the headless host knows no others.
#pragma once

class MFnData {
 public:
  enum Type {
    kInvalid = 0,
    kPlugin = 2,
    kMatrix = 5,
    kPointArray = 9,
    kVectorArray = 10,
    kMesh = 12,
  };
};
