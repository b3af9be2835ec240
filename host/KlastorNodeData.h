// "KlastorData" (id 0x80777): the plug-in geometry data on a KlastorNode's
// "output", holding the tetrahedron list of the node's last evaluation.
//
// The list lives on the heap (not in the scratch arena), starts empty with
// granularity 16, and is never written to scene files (the attribute that holds
// it is not storable).
#pragma once

#include "core/List.h"
#include "delaunay/Tetrahedron.h"
#include "maya/MPxGeometryData.h"
#include "maya/MString.h"
#include "maya/MTypeId.h"

class KlastorNodeData : public MPxGeometryData {
 public:
  static const MTypeId id;
  static const MString typeName;

  // Creator given to the host: a new object with an empty list.
  static void* creator();

  // Makes the list an independent copy of the source's: the same num, size and
  // granularity, the first num records byte for byte. Copying from itself, or
  // from data of another type, changes nothing.
  void copy(const MPxData& source) override;
  MTypeId typeId() const override { return id; }
  MString name() const override { return typeName; }

  List<Tetrahedron> tetrahedra;
};
