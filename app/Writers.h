// Writing fragments to mesh files: OBJ, GLB, PLY and STL.
//
// All formats hold the fragments in the input's coordinates, in emission order,
// cap triangles flat-shaded under the material "interior" and the original
// surface under "exterior" (PLY and STL carry no materials). With the input's
// surface attributes, OBJ and GLB also carry UVs ("vt", TEXCOORD_0), the
// surface under the input's own materials and the caps under "interior": the
// OBJ's library lists them with their diffuse maps ("map_Kd", a path from the
// library's folder to the map), the GLB embeds the maps' images. OBJ writes one
// "o fragment_<k>" per fragment and a material library beside it; GLB writes
// one node per fragment whose translation is the fragment's centroid, with the
// vertices relative to it. The same fragments give byte-identical files.
//
// Every fragment reads back closed: OBJ and PLY list each of its points once
// and join its faces by index (OBJ with normals of their own indices, PLY
// without normals); GLB indexes a vertex per (point, normal) pair of the
// surface and a vertex per point of the caps, which glTF readers shade flat,
// every copy of a point the same floats; STL, without indices, writes every
// copy of a point as the same floats too, so that welding by exact position
// closes a fragment. No format shares a point between fragments, except STL
// for readers that weld the whole file.
//
// Files are streamed through a BufferedOutput, never held whole, and no format
// keeps more than a few shaded fragments alive: fragments are shaded as they
// are needed (ShadedFragments), on worker threads that also do the format's
// per-fragment work (OBJ text, GLB vertex joins, binary records), while the
// calling thread writes the results in order. A format that needs counts of
// the whole file before its first fragment (GLB's JSON, the OBJ numbers each
// block starts from) goes over the fragments twice, shading them again; the
// bytes are the same for every thread count. Every file is written through an
// AtomicFileOutput.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/AtomicFile.h"
#include "app/MeshModel.h"
#include "app/ShadedMesh.h"
#include "core/OrderedParallel.h"

namespace app {

enum class OutputFormat { kObj, kGlb, kPly, kStl };

// "obj", "glb", "ply", "stl" (any case), or nothing.
std::optional<OutputFormat> ParseOutputFormat(const std::string& name);
const char* FormatExtension(OutputFormat format);

// The fragments a writer goes over, in emission order: fragments shaded as they
// are visited (fragment k named after k), or a list already shaded. Both lists
// must outlive the view.
class ShadedFragments {
 public:
  explicit ShadedFragments(const std::vector<Fragment>& fragments,
                           const attributes::SurfaceAttributes* surface = nullptr)
      : fragments_(&fragments), surface_(surface && !surface->empty() ? surface : nullptr) {}
  explicit ShadedFragments(const std::vector<ShadedFragment>& shaded,
                           const attributes::SurfaceAttributes* surface = nullptr)
      : shaded_(&shaded), surface_(surface && !surface->empty() ? surface : nullptr) {}

  // The input's attributes the fragments are shaded with, or none.
  const attributes::SurfaceAttributes* surface() const { return surface_; }

  size_t size() const { return shaded_ ? shaded_->size() : fragments_->size(); }
  // Triangles of all fragments (shading keeps every triangle, in one part or the other).
  size_t TriangleCount() const;
  // Points of all fragments, and of each in order (shading keeps every point).
  size_t PointCount() const;
  template <class Visit>
  void ForEachPointCount(Visit visit) const {
    for (size_t k = 0; k < size(); ++k) visit(shaded_ ? (*shaded_)[k].positions.size() : (*fragments_)[k].mesh.points.size());
  }

  // consume(produce(fragment k, k)) for every k in order. produce may take the
  // shaded fragment apart; with threads other than 1 (0: every core) unshaded
  // fragments are shaded and produced on worker threads, while consume always
  // runs on the calling thread. A shaded list is produced from copies, here.
  template <class Result, class Produce, class Consume>
  void Map(int threads, Produce produce, Consume consume) const {
    if (shaded_) {
      for (size_t k = 0; k < shaded_->size(); ++k) {
        ShadedFragment copy = (*shaded_)[k];
        Result result = produce(copy, k);
        consume(result);
      }
      return;
    }
    const std::vector<Fragment>& fragments = *fragments_;
    ForEachInOrder<Result>(
        static_cast<int32_t>(fragments.size()), ResolveThreadCount(threads), [] {}, [] {},
        [&](int32_t k) {
          ShadedFragment shaded = ShadeFragment(fragments[static_cast<size_t>(k)], k, surface_);
          return produce(shaded, static_cast<size_t>(k));
        },
        [&](int32_t, Result& result) { consume(result); });
  }

 private:
  const std::vector<Fragment>* fragments_ = nullptr;
  const std::vector<ShadedFragment>* shaded_ = nullptr;
  const attributes::SurfaceAttributes* surface_ = nullptr;
};

// The material library the OBJ files name: "exterior" and "interior", or with
// surface attributes the input's materials and "interior", their maps named by
// paths that resolve from folder (the library's own folder).
std::string EncodeMtl(const attributes::SurfaceAttributes* surface = nullptr,
                      const std::filesystem::path& folder = {});

// The streamed writers of one file each; mtlFileName is the material library
// the OBJ names. threads as for ShadedFragments::Map: the bytes are the same
// for every count.
void WriteObj(BufferedOutput& out, const ShadedFragments& fragments, const std::string& mtlFileName, int threads = 1);
void WriteGlb(BufferedOutput& out, const ShadedFragments& fragments, int threads = 1);
void WritePly(BufferedOutput& out, const ShadedFragments& fragments, int threads = 1);
void WriteStl(BufferedOutput& out, const ShadedFragments& fragments, int threads = 1);
void WriteFormat(BufferedOutput& out, const ShadedFragments& fragments, OutputFormat format,
                 const std::string& mtlFileName, int threads = 1);

// One file's name and content, before it is written.
struct EncodedFile {
  std::filesystem::path path;
  std::string bytes;
};

// The files that represent the fragments at output, in memory: one file (plus
// the material library for OBJ), or with split one file per fragment named
// "fragment_<k>.<ext>" inside the directory output.
// threads as for WriteObj.
std::vector<EncodedFile> EncodeFragments(const std::vector<Fragment>& fragments, OutputFormat format,
                                         const std::filesystem::path& output, bool split, int threads = 1,
                                         const attributes::SurfaceAttributes* surface = nullptr);

// Streams the same files as EncodeFragments to disk; returns the paths
// written, the material library first.
std::vector<std::filesystem::path> WriteFragments(const std::vector<Fragment>& fragments, OutputFormat format,
                                                  const std::filesystem::path& output, bool split, int threads = 1,
                                                  const attributes::SurfaceAttributes* surface = nullptr);

}  // namespace app
