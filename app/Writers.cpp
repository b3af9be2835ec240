// Choosing the files for an output and streaming them.
#include "app/Writers.h"

#include <algorithm>

namespace app {
namespace {

// Produces the files of an output in order, each written by a callback into
// the BufferedOutput that open(path, write) provides.
template <class Open>
void ProduceFiles(const std::vector<Fragment>& fragments, OutputFormat format, const std::filesystem::path& output,
                  bool split, int threads, const attributes::SurfaceAttributes* surface, Open open) {
  // The callbacks capture locals of this function by reference, so open must run write before it
  // returns. For OBJ the library comes before the mesh: output "rock.obj" gives "rock.mtl", then
  // "rock.obj".
  if (!split) {
    const std::filesystem::path mtl = std::filesystem::path(output).replace_extension(".mtl");
    if (format == OutputFormat::kObj) {
      open(mtl, [&](BufferedOutput& out) { out.Append(EncodeMtl(surface, mtl.parent_path())); });
    }
    open(output, [&](BufferedOutput& out) {
      WriteFormat(out, ShadedFragments(fragments, surface), format, mtl.filename().string(), threads);
    });
    return;
  }
  // The fragments of a split output share one material library.
  const std::string mtlName = "fragments.mtl";
  if (format == OutputFormat::kObj) open(output / mtlName, [&](BufferedOutput& out) { out.Append(EncodeMtl(surface, output)); });
  for (size_t k = 0; k < fragments.size(); ++k) {
    // The list is a named local because ShadedFragments keeps only its address and it must outlive
    // the write. Just one shaded fragment exists at a time here, and passing k keeps its name tied
    // to its place among all fragments, not to its index 0 in this list.
    const std::vector<ShadedFragment> one = {ShadeFragment(fragments[k], static_cast<int>(k), surface)};
    // No thread count is passed on: Map produces an already shaded list on the calling thread
    // whatever the count.
    open(output / (one[0].name + "." + FormatExtension(format)),
         [&](BufferedOutput& out) { WriteFormat(out, ShadedFragments(one, surface), format, mtlName); });
  }
}

}  // namespace

std::optional<OutputFormat> ParseOutputFormat(const std::string& name) {
  std::string lower = name;
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF, which a plain char can hold for bytes above 127.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "obj") return OutputFormat::kObj;
  if (lower == "glb") return OutputFormat::kGlb;
  if (lower == "ply") return OutputFormat::kPly;
  if (lower == "stl") return OutputFormat::kStl;
  return std::nullopt;
}

const char* FormatExtension(OutputFormat format) {
  switch (format) {
    case OutputFormat::kObj: return "obj";
    case OutputFormat::kGlb: return "glb";
    case OutputFormat::kPly: return "ply";
    case OutputFormat::kStl: return "stl";
  }
  // Reached only by a value that is none of the enumerators.
  return "";
}

// Counts without shading anything, from whichever of the two lists the constructor set. A fragment
// of 12 triangles adds 12 either way, as mesh triangles or, say, as 8 exterior and 4 interior
// ones.
size_t ShadedFragments::TriangleCount() const {
  size_t count = 0;
  if (shaded_) {
    for (const ShadedFragment& f : *shaded_) count += f.exterior.triangles.size() + f.interior.triangles.size();
  } else {
    for (const Fragment& f : *fragments_) count += f.mesh.triangles.size();
  }
  return count;
}

size_t ShadedFragments::PointCount() const {
  size_t count = 0;
  ForEachPointCount([&count](size_t points) { count += points; });
  return count;
}

void WriteFormat(BufferedOutput& out, const ShadedFragments& fragments, OutputFormat format,
                 const std::string& mtlFileName, int threads) {
  // Only OBJ uses mtlFileName; the other formats ignore it.
  switch (format) {
    case OutputFormat::kObj: WriteObj(out, fragments, mtlFileName, threads); return;
    case OutputFormat::kGlb: WriteGlb(out, fragments, threads); return;
    case OutputFormat::kPly: WritePly(out, fragments, threads); return;
    case OutputFormat::kStl: WriteStl(out, fragments, threads); return;
  }
}

std::vector<EncodedFile> EncodeFragments(const std::vector<Fragment>& fragments, OutputFormat format,
                                         const std::filesystem::path& output, bool split, int threads,
                                         const attributes::SurfaceAttributes* surface) {
  std::vector<EncodedFile> files;
  ProduceFiles(fragments, format, output, split, threads, surface, [&](const std::filesystem::path& path, const auto& write) {
    StringOutput out;
    write(out);
    files.push_back({path, out.Take()});
  });
  return files;
}

std::vector<std::filesystem::path> WriteFragments(const std::vector<Fragment>& fragments, OutputFormat format,
                                                  const std::filesystem::path& output, bool split, int threads,
                                                  const attributes::SurfaceAttributes* surface) {
  // The directory has to be there before the first file is opened inside it.
  if (split) EnsureDirectory(output);
  std::vector<std::filesystem::path> written;
  ProduceFiles(fragments, format, output, split, threads, surface, [&](const std::filesystem::path& path, const auto& write) {
    AtomicFileOutput out(path);
    write(out);
    // Commit comes after the complete write, so an exception from write skips both it and the
    // listing of the path. Files finished earlier in the run have been committed by then.
    out.Commit();
    written.push_back(path);
  });
  return written;
}

}  // namespace app
