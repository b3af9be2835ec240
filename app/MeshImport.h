// Reading a mesh file into a TriangleMesh through Assimp.
//
// Every supported format (OBJ, PLY, STL, OFF, glTF/GLB, FBX) is read with node
// transforms applied and polygons fanned into triangles; points and lines in
// the file are ignored. Vertices that the file splits at UV or normal seams are
// welded by exact position so that the fracture sees one connected surface.
// Refused, with an AppError naming the file: a missing or unreadable file
// (kExitInputUnreadable), an extension outside the list or a file the reader
// rejects (kExitInputFormat), and a mesh with no triangles, a non-finite
// coordinate or a face index out of range (kExitInvalidMesh).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/MeshModel.h"

namespace app {

// Lower-case extensions (without the dot) that ImportMesh accepts.
const std::vector<std::string>& SupportedInputExtensions();

struct ImportResult {
  TriangleMesh mesh;                  // welded, in the file's own coordinates
  std::vector<std::string> warnings;  // errors the reader logged but read past, each naming the file
};

// The file as one welded triangle mesh.
ImportResult ImportMesh(const std::filesystem::path& path);

}  // namespace app
