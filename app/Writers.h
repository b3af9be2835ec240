// Writing fragments to mesh files: OBJ, GLB, PLY and STL.
//
// All formats hold the fragments in the input's coordinates, in emission order,
// cap triangles flat-shaded under the material "interior" and the original
// surface under "exterior" (PLY and STL carry no materials). OBJ writes one
// "o fragment_<k>" per fragment and a material library beside it; GLB writes
// one node per fragment whose translation is the fragment's centroid, with the
// vertices relative to it. The same fragments give byte-identical files.
//
// Files are streamed through a BufferedOutput, never held whole: OBJ shades and
// writes one fragment at a time; GLB, PLY and STL, whose headers need counts of
// the whole file, size it in a first pass over the shaded fragments and write
// it in a second. The GLB, PLY and STL bytes are exactly those of Assimp's
// exporters (see AssimpExport.h), which the writers replaced for speed and memory.
// Every file is written through an AtomicFileOutput.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/AtomicFile.h"
#include "app/MeshModel.h"
#include "app/ShadedMesh.h"

namespace app {

enum class OutputFormat { kObj, kGlb, kPly, kStl };

// "obj", "glb", "ply", "stl" (any case), or nothing.
std::optional<OutputFormat> ParseOutputFormat(const std::string& name);
const char* FormatExtension(OutputFormat format);

// OBJ one fragment at a time: the header goes out on construction, each Add
// appends one "o" block with vertex numbers continuing across the file.
class ObjStream {
 public:
  ObjStream(BufferedOutput& out, size_t fragmentCount, const std::string& mtlFileName);
  void Add(const ShadedFragment& fragment);

 private:
  BufferedOutput& out_;
  long long firstVertex_ = 1;  // OBJ counts vertices (and normals, kept in step) from 1
};

// The material library the OBJ files name.
std::string EncodeMtl();

// The streamed writers of one file each; mtlFileName is the material library the OBJ names.
void WriteObj(BufferedOutput& out, const std::vector<ShadedFragment>& fragments, const std::string& mtlFileName);
void WriteGlb(BufferedOutput& out, const std::vector<ShadedFragment>& fragments);
void WritePly(BufferedOutput& out, const std::vector<ShadedFragment>& fragments);
void WriteStl(BufferedOutput& out, const std::vector<ShadedFragment>& fragments);
void WriteFormat(BufferedOutput& out, const std::vector<ShadedFragment>& fragments, OutputFormat format,
                 const std::string& mtlFileName);

// One file's name and content, before it is written.
struct EncodedFile {
  std::filesystem::path path;
  std::string bytes;
};

// The files that represent the fragments at output, in memory: one file (plus
// the material library for OBJ), or with split one file per fragment named
// "fragment_<k>.<ext>" inside the directory output.
std::vector<EncodedFile> EncodeFragments(const std::vector<Fragment>& fragments, OutputFormat format,
                                         const std::filesystem::path& output, bool split);

// Streams the same files as EncodeFragments to disk; returns the paths
// written, the material library first.
std::vector<std::filesystem::path> WriteFragments(const std::vector<Fragment>& fragments, OutputFormat format,
                                                  const std::filesystem::path& output, bool split);

}  // namespace app
