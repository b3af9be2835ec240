// Assimp import: one scene flattened into a welded triangle mesh.
//
// The importer runs only the triangulation step. Node transforms are applied
// here rather than by Assimp's pre-transform step, which fails with a message
// about orphaned meshes when a file holds no faces; that case must read as "no
// triangles". Readers that repair bad input behind the caller's back (the OFF
// reader clamps out-of-range indices) only log an error, so a logged error
// about a range rejects the file; other logged errors (the FBX reader's
// complaints about unused layers) become warnings.
#include "app/MeshImport.h"

#include <algorithm>
#include <assimp/DefaultLogger.hpp>
#include <assimp/Importer.hpp>
#include <assimp/LogStream.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <cmath>
#include <fstream>

#include "app/ExitCodes.h"

namespace app {
namespace {

class ErrorCollector : public Assimp::LogStream {
 public:
  explicit ErrorCollector(std::vector<std::string>& errors) : errors_(errors) {}
  void write(const char* message) override {
    std::string text(message);
    // Assimp prefixes "Error, T0: " and ends with a newline.
    if (const size_t colon = text.find(": "); colon != std::string::npos) text = text.substr(colon + 2);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    errors_.push_back(text);
  }

 private:
  std::vector<std::string>& errors_;
};

// Attaches an error collector to Assimp's process-wide logger for one read.
class ScopedErrorLog {
 public:
  explicit ScopedErrorLog(std::vector<std::string>& errors) {
    if (!Assimp::DefaultLogger::isNullLogger()) Assimp::DefaultLogger::kill();
    Assimp::DefaultLogger::create("", Assimp::Logger::NORMAL, 0);
    Assimp::DefaultLogger::get()->attachStream(new ErrorCollector(errors), Assimp::Logger::Err);
  }
  ~ScopedErrorLog() { Assimp::DefaultLogger::kill(); }
  ScopedErrorLog(const ScopedErrorLog&) = delete;
  ScopedErrorLog& operator=(const ScopedErrorLog&) = delete;
};

std::string LowerExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

void AppendNode(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parentTransform,
                const std::string& fileName, TriangleMesh& out) {
  const aiMatrix4x4 transform = parentTransform * node.mTransformation;
  for (unsigned m = 0; m < node.mNumMeshes; ++m) {
    const aiMesh& mesh = *scene.mMeshes[node.mMeshes[m]];
    const int base = static_cast<int>(out.points.size());
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
      const aiVector3D p = transform * mesh.mVertices[v];
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        throw AppError(kExitInvalidMesh, fileName + ": vertex " + std::to_string(v + 1) + " of mesh '" +
                                             mesh.mName.C_Str() + "' has a non-finite coordinate");
      }
      out.points.push_back({p.x, p.y, p.z});
    }
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      for (unsigned c = 0; c < face.mNumIndices; ++c) {
        if (face.mIndices[c] >= mesh.mNumVertices) {
          throw AppError(kExitInvalidMesh, fileName + ": face " + std::to_string(f + 1) + " of mesh '" +
                                               mesh.mName.C_Str() + "' uses vertex index " +
                                               std::to_string(face.mIndices[c]) + ", out of range (" +
                                               std::to_string(mesh.mNumVertices) + " vertices)");
        }
      }
      if (face.mNumIndices != 3) continue;  // points and lines
      out.triangles.push_back({base + static_cast<int>(face.mIndices[0]), base + static_cast<int>(face.mIndices[1]),
                               base + static_cast<int>(face.mIndices[2])});
    }
  }
  for (unsigned c = 0; c < node.mNumChildren; ++c) AppendNode(scene, *node.mChildren[c], transform, fileName, out);
}

}  // namespace

const std::vector<std::string>& SupportedInputExtensions() {
  static const std::vector<std::string> extensions = {"obj", "ply", "stl", "off", "gltf", "glb", "fbx"};
  return extensions;
}

ImportResult ImportMesh(const std::filesystem::path& path) {
  const std::string fileName = path.string();
  std::error_code error;
  if (!std::filesystem::exists(path, error)) throw AppError(kExitInputUnreadable, fileName + ": no such file");
  if (std::filesystem::is_directory(path, error)) throw AppError(kExitInputUnreadable, fileName + ": is a directory");
  if (!std::ifstream(path, std::ios::binary)) throw AppError(kExitInputUnreadable, fileName + ": cannot be opened for reading");

  const std::string ext = LowerExtension(path);
  const auto& supported = SupportedInputExtensions();
  if (std::find(supported.begin(), supported.end(), ext) == supported.end()) {
    std::string list;
    for (const auto& e : supported) list += (list.empty() ? "" : ", ") + e;
    throw AppError(kExitInputFormat, fileName + ": unknown mesh format '" + (ext.empty() ? "(none)" : ext) +
                                         "' (supported: " + list + ")");
  }

  std::vector<std::string> loggedErrors;
  Assimp::Importer importer;
  const aiScene* scene = nullptr;
  {
    ScopedErrorLog log(loggedErrors);
    scene = importer.ReadFile(fileName, aiProcess_Triangulate);
  }
  if (!scene) {
    const std::string reason = importer.GetErrorString();
    // Index errors are one kind of fault whichever reader finds them.
    const ExitCode code = reason.find("out of range") != std::string::npos ? kExitInvalidMesh : kExitInputFormat;
    throw AppError(code, fileName + ": cannot read mesh: " + reason);
  }
  ImportResult result;
  for (const std::string& error : loggedErrors) {
    // A reader that found an index out of range and clamped it has changed the mesh.
    if (error.find("out of range") != std::string::npos) {
      throw AppError(kExitInvalidMesh, fileName + ": " + error);
    }
    result.warnings.push_back(fileName + ": " + error);
  }

  if (scene->mRootNode) AppendNode(*scene, *scene->mRootNode, aiMatrix4x4(), fileName, result.mesh);
  WeldByPosition(result.mesh);
  if (result.mesh.triangles.empty()) throw AppError(kExitInvalidMesh, fileName + ": the file holds no triangles");
  return result;
}

}  // namespace app
