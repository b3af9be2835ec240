// Writing fragments to mesh files: OBJ, GLB, PLY and STL.
//
// All formats hold the fragments in the input's coordinates, in emission order,
// cap triangles flat-shaded under the material "interior" and the original
// surface under "exterior" (PLY and STL carry no materials). OBJ writes one
// "o fragment_<k>" per fragment and a material library beside it; GLB writes
// one node per fragment whose translation is the fragment's centroid, with the
// vertices relative to it. The same fragments give byte-identical files.
// Every file is written through WriteFileAtomically.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/MeshModel.h"
#include "app/ShadedMesh.h"

namespace app {

enum class OutputFormat { kObj, kGlb, kPly, kStl };

// "obj", "glb", "ply", "stl" (any case), or nothing.
std::optional<OutputFormat> ParseOutputFormat(const std::string& name);
const char* FormatExtension(OutputFormat format);

// One file's name and content, before it is written.
struct EncodedFile {
  std::filesystem::path path;
  std::string bytes;
};

// The encoders, one per format; mtlFileName is the material library the OBJ names.
std::string EncodeObj(const std::vector<ShadedFragment>& fragments, const std::string& mtlFileName);
std::string EncodeMtl();
std::string EncodeGlb(const std::vector<ShadedFragment>& fragments);
std::string EncodePly(const std::vector<ShadedFragment>& fragments);
std::string EncodeStl(const std::vector<ShadedFragment>& fragments);

// The files that represent the fragments at output: one file (plus the material
// library for OBJ), or with split one file per fragment named
// "fragment_<k>.<ext>" inside the directory output.
std::vector<EncodedFile> EncodeFragments(const std::vector<Fragment>& fragments, OutputFormat format,
                                         const std::filesystem::path& output, bool split);

// Encodes and writes; returns the paths written, the material library first.
std::vector<std::filesystem::path> WriteFragments(const std::vector<Fragment>& fragments, OutputFormat format,
                                                  const std::filesystem::path& output, bool split);

}  // namespace app
