/*
 * Defines the data type's identity constants and a copy that replaces the list only when the
 * source is another KlastorNodeData.
 */
#include "host/KlastorNodeData.h"

const MTypeId KlastorNodeData::id(0x80777);
const MString KlastorNodeData::typeName("KlastorData");

void* KlastorNodeData::creator() { return new KlastorNodeData; }

void KlastorNodeData::copy(const MPxData& source) {
  const auto* other = dynamic_cast<const KlastorNodeData*>(&source);
  if (other && other != this) tetrahedra = other->tetrahedra;
}
