// Choosing the files for an output and writing them.
#include "app/Writers.h"

#include <algorithm>

#include "app/AtomicFile.h"

namespace app {
namespace {

std::string Encode(const std::vector<ShadedFragment>& fragments, OutputFormat format, const std::string& mtlFileName) {
  switch (format) {
    case OutputFormat::kObj: return EncodeObj(fragments, mtlFileName);
    case OutputFormat::kGlb: return EncodeGlb(fragments);
    case OutputFormat::kPly: return EncodePly(fragments);
    case OutputFormat::kStl: return EncodeStl(fragments);
  }
  return {};
}

}  // namespace

std::optional<OutputFormat> ParseOutputFormat(const std::string& name) {
  std::string lower = name;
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
  return "";
}

std::vector<EncodedFile> EncodeFragments(const std::vector<Fragment>& fragments, OutputFormat format,
                                         const std::filesystem::path& output, bool split) {
  const std::vector<ShadedFragment> shaded = ShadeFragments(fragments);
  std::vector<EncodedFile> files;
  if (!split) {
    const std::filesystem::path mtl = std::filesystem::path(output).replace_extension(".mtl");
    if (format == OutputFormat::kObj) files.push_back({mtl, EncodeMtl()});
    files.push_back({output, Encode(shaded, format, mtl.filename().string())});
    return files;
  }
  // The fragments of a split output share one material library.
  const std::string mtlName = "fragments.mtl";
  if (format == OutputFormat::kObj) files.push_back({output / mtlName, EncodeMtl()});
  for (const ShadedFragment& fragment : shaded) {
    files.push_back({output / (fragment.name + "." + FormatExtension(format)), Encode({fragment}, format, mtlName)});
  }
  return files;
}

std::vector<std::filesystem::path> WriteFragments(const std::vector<Fragment>& fragments, OutputFormat format,
                                                  const std::filesystem::path& output, bool split) {
  const std::vector<EncodedFile> files = EncodeFragments(fragments, format, output, split);
  if (split) EnsureDirectory(output);
  std::vector<std::filesystem::path> written;
  for (const EncodedFile& file : files) {
    WriteFileAtomically(file.path, file.bytes);
    written.push_back(file.path);
  }
  return written;
}

}  // namespace app
