// The shared half of the GLB, PLY and STL writers: fragments as an Assimp scene
// run through one of Assimp's exporters.
//
// The scene has the materials "exterior" (0) and "interior" (1) and one node
// "fragment_<k>" per fragment holding up to two meshes, one per material. With
// pivotAtCentroid each node is translated to its fragment's centroid and the
// vertices are stored relative to it; otherwise nodes are identities and the
// vertices absolute. Positions become 32-bit floats, as these formats store them.
#pragma once

#include <string>
#include <vector>

#include "app/ShadedMesh.h"

namespace app {

// The exported bytes; formatId is an Assimp exporter id ("glb2", "plyb", "stlb").
// Fails with kExitInternal when the exporter reports an error.
std::string ExportWithAssimp(const std::vector<ShadedFragment>& fragments, const char* formatId, bool pivotAtCentroid);

}  // namespace app
