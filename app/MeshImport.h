// Reading a mesh file into a TriangleMesh through Assimp.
//
// Every supported format (OBJ, PLY, STL, OFF, glTF/GLB, FBX) is read with node
// transforms applied and polygons fanned into triangles; points and lines in
// the file are ignored. Coordinates come in metres where the format has a
// unit: glTF is in metres already, FBX coordinates are scaled by the file's
// UnitScaleFactor (centimetres per unit) over 100; the formats without units
// are read as they are, so the same model in any of them comes in at one size.
//
// Each object of the file (a node's meshes together: OBJ splits an object by
// material, glTF by primitive) is one welded surface. An object already closed
// by its own indices is taken as it is; otherwise its vertices, which files
// split at UV, normal and material seams, are welded by exact position. Objects
// are never welded to each other, so a file of touching closed objects (the
// tool's own fragments) reads as a solid of several shells; only when the
// objects close nothing alone but close the surface together are they welded
// as one (a model split into groups along shared edges).
//
// A file with UVs (first channel) also gives its surface attributes
// (attributes/SurfaceAttributes.h): per triangle corner the UV and, when every
// mesh has them, the normal, transformed as the points are; per triangle the
// material; the material table with names, diffuse colours and diffuse maps
// (a path resolved against the file's folder, or the bytes the file embeds).
// A file without UVs gives none, and the tool writes what it always did.
//
// Closed shells that face inwards are turned outward, with a warning: a shell
// that lies inside no other must enclose a positive volume, and the shells
// nested in it are turned with it (TurnShellsOutward).
//
// Refused, with an AppError naming the file: a missing or unreadable file
// (kExitInputUnreadable), an extension outside the list or a file the reader
// rejects (kExitInputFormat), and a mesh with no triangles, a non-finite
// coordinate or a face index out of range (kExitInvalidMesh).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/MeshModel.h"
#include "attributes/SurfaceAttributes.h"

namespace app {

// Lower-case extensions (without the dot) that ImportMesh accepts.
const std::vector<std::string>& SupportedInputExtensions();

struct ImportResult {
  TriangleMesh mesh;                  // welded by object, in metres where the file has a unit
  std::vector<std::string> warnings;  // what was changed that the user should know, each naming the file
  std::vector<std::string> log;       // the reader's own messages (warnings, errors read past) and how
                                      // objects were welded, each naming the file: for a verbose listing
  double unitScale = 1.0;             // the factor applied to the file's coordinates
  attributes::SurfaceAttributes attributes;  // empty when the file has no UVs
};

// The file as one welded triangle mesh.
ImportResult ImportMesh(const std::filesystem::path& path);

}  // namespace app
