// The reference encodings of GLB, PLY and STL: fragments as an Assimp scene
// run through one of Assimp's exporters. The streamed writers (Writers.h)
// produce the same bytes without building the scene or the file in memory; the
// tests hold them to these functions byte for byte.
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

// The GLB file: Assimp's "glb2" export with pivots at the centroids, with one
// fix to its layout: Assimp writes every node transform as a "matrix", while
// engines that place physics bodies read the pivot from "translation", so nodes
// whose matrix is a pure translation carry it as "translation". The container
// is rebuilt around the fixed JSON: a 12-byte header, the JSON chunk padded with
// spaces to 4 bytes, then Assimp's binary chunk unchanged.
std::string EncodeGlbWithAssimp(const std::vector<ShadedFragment>& fragments);

}  // namespace app
