// Assimp import: one scene flattened into a triangle mesh welded by object.
//
// The importer runs only the triangulation step. Node transforms are applied
// here rather than by Assimp's pre-transform step, which fails with a message
// about orphaned meshes when a file holds no faces; that case must read as "no
// triangles". Readers that repair bad input behind the caller's back (the OFF
// reader clamps out-of-range indices) only log an error, so a logged error
// about a range rejects the file; the other messages the readers log (the FBX
// reader's complaints about unused layers, a missing material library) go to
// the import's log. Assimp 5.2 reads FBX's UnitScaleFactor into the scene's
// metadata without applying it, so the scale is applied here.
#include "app/MeshImport.h"

#include <algorithm>
#include <assimp/DefaultLogger.hpp>
#include <assimp/Importer.hpp>
#include <assimp/LogStream.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "app/ExitCodes.h"
#include "attributes/Charts.h"

namespace app {
namespace {

struct LoggedMessage {
  bool error = false;
  std::string text;
};

class MessageCollector : public Assimp::LogStream {
 public:
  MessageCollector(std::vector<LoggedMessage>& messages, bool errors) : messages_(messages), errors_(errors) {}
  void write(const char* message) override {
    std::string text(message);
    // Assimp prefixes "Error, T0: " or "Warn,  T0: " and ends with a newline.
    if (const size_t colon = text.find(": "); colon != std::string::npos) text = text.substr(colon + 2);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    messages_.push_back({errors_, text});
  }

 private:
  std::vector<LoggedMessage>& messages_;
  bool errors_;
};

// Attaches collectors of warnings and errors to Assimp's process-wide logger for one read.
class ScopedMessageLog {
 public:
  explicit ScopedMessageLog(std::vector<LoggedMessage>& messages) {
    if (!Assimp::DefaultLogger::isNullLogger()) Assimp::DefaultLogger::kill();
    Assimp::DefaultLogger::create("", Assimp::Logger::NORMAL, 0);
    Assimp::DefaultLogger::get()->attachStream(new MessageCollector(messages, true), Assimp::Logger::Err);
    Assimp::DefaultLogger::get()->attachStream(new MessageCollector(messages, false), Assimp::Logger::Warn);
  }
  ~ScopedMessageLog() { Assimp::DefaultLogger::kill(); }
  ScopedMessageLog(const ScopedMessageLog&) = delete;
  ScopedMessageLog& operator=(const ScopedMessageLog&) = delete;
};

std::string LowerExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// Every node's meshes as one object each, transformed and scaled, points as the
// file gives them (one per vertex of each mesh).
void CollectObjects(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parentTransform, double scale,
                    const std::string& fileName, std::vector<TriangleMesh>& objects) {
  const aiMatrix4x4 transform = parentTransform * node.mTransformation;
  TriangleMesh out;
  for (unsigned m = 0; m < node.mNumMeshes; ++m) {
    const aiMesh& mesh = *scene.mMeshes[node.mMeshes[m]];
    const int base = static_cast<int>(out.points.size());
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
      const aiVector3D p = transform * mesh.mVertices[v];
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        // The reader numbers vertices its own way (one per face corner for OBJ), so
        // the file's own vertex number is not known here; the point itself is.
        const std::string name = mesh.mName.C_Str();
        const std::string object = name.empty() || name == "defaultobject" ? "" : " of object '" + name + "'";
        char point[96];
        std::snprintf(point, sizeof point, "(%g %g %g)", mesh.mVertices[v].x, mesh.mVertices[v].y, mesh.mVertices[v].z);
        throw AppError(kExitInvalidMesh,
                       fileName + ": the vertex " + point + object + " has a non-finite coordinate");
      }
      out.points.push_back(Vec3d{p.x, p.y, p.z} * scale);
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
  if (!out.triangles.empty()) objects.push_back(std::move(out));
  for (unsigned c = 0; c < node.mNumChildren; ++c) {
    CollectObjects(scene, *node.mChildren[c], transform, scale, fileName, objects);
  }
}

bool AnyMeshHasUvs(const aiScene& scene) {
  for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
    if (scene.mMeshes[m]->HasTextureCoords(0)) return true;
  }
  return false;
}

bool EveryMeshHasNormals(const aiScene& scene) {
  for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
    if (!scene.mMeshes[m]->HasNormals()) return false;
  }
  return scene.mNumMeshes > 0;
}

// The triangles of every node's meshes with their corners' UVs and normals, in
// the same coordinates as CollectObjects gives the points. Normals go through
// the inverse transpose of the node's transform.
void CollectAttributeTriangles(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parentTransform,
                               double scale, bool withNormals, attributes::SurfaceAttributes& out) {
  const aiMatrix4x4 transform = parentTransform * node.mTransformation;
  aiMatrix3x3 normalTransform(transform);
  normalTransform.Inverse().Transpose();
  for (unsigned m = 0; m < node.mNumMeshes; ++m) {
    const aiMesh& mesh = *scene.mMeshes[node.mMeshes[m]];
    const bool uvs = mesh.HasTextureCoords(0);
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      if (face.mNumIndices != 3) continue;
      attributes::SourceTriangle t;
      t.material = static_cast<int32_t>(mesh.mMaterialIndex);
      for (size_t c = 0; c < 3; ++c) {
        const unsigned v = face.mIndices[c];
        const aiVector3D p = transform * mesh.mVertices[v];
        t.corners[c] = Vec3d{p.x, p.y, p.z} * scale;
        if (uvs) t.uvs[c] = {mesh.mTextureCoords[0][v].x, mesh.mTextureCoords[0][v].y};
        if (withNormals) {
          aiVector3D n = normalTransform * mesh.mNormals[v];
          const double length = n.Length();
          t.normals[c] = length > 0.0 ? Vec3d{n.x / length, n.y / length, n.z / length} : Vec3d{};
        }
      }
      out.triangles.push_back(t);
    }
  }
  for (unsigned c = 0; c < node.mNumChildren; ++c) {
    CollectAttributeTriangles(scene, *node.mChildren[c], transform, scale, withNormals, out);
  }
}

std::string MimeTypeOf(std::string extension) {
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
  if (extension == "png") return "image/png";
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  return "";
}

// The material table: names, diffuse colours, diffuse maps. A map the file
// embeds (glTF, GLB, FBX) keeps its bytes when they are a compressed image.
std::vector<attributes::SurfaceMaterial> CollectMaterials(const aiScene& scene, const std::filesystem::path& inputPath) {
  std::vector<attributes::SurfaceMaterial> materials;
  for (unsigned m = 0; m < scene.mNumMaterials; ++m) {
    const aiMaterial& source = *scene.mMaterials[m];
    attributes::SurfaceMaterial material;
    aiString name;
    material.name = source.Get(AI_MATKEY_NAME, name) == AI_SUCCESS && name.length > 0 ? name.C_Str()
                                                                                        : "material_" + std::to_string(m);
    aiColor3D diffuse;
    if (source.Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) == AI_SUCCESS) material.diffuse = {diffuse.r, diffuse.g, diffuse.b};
    aiString texture;
    if (source.GetTexture(aiTextureType_DIFFUSE, 0, &texture) == AI_SUCCESS && texture.length > 0) {
      if (const aiTexture* embedded = scene.GetEmbeddedTexture(texture.C_Str())) {
        if (embedded->mHeight == 0) {
          material.embeddedImage.assign(reinterpret_cast<const char*>(embedded->pcData), embedded->mWidth);
          material.imageMimeType = MimeTypeOf(embedded->achFormatHint);
        }
      } else {
        std::string given = texture.C_Str();
        std::replace(given.begin(), given.end(), '\\', '/');
        const std::filesystem::path map(given);
        std::error_code error;
        const std::filesystem::path resolved = map.is_absolute() ? map : std::filesystem::absolute(inputPath, error).parent_path() / map;
        material.texturePath = resolved.lexically_normal().string();
        material.imageMimeType = MimeTypeOf(map.extension().string());
      }
    }
    materials.push_back(std::move(material));
  }
  return materials;
}

// Readers add a default material that no face may use (OBJ's "DefaultMaterial"):
// only the materials some triangle uses are kept, renumbered in order.
void DropUnusedMaterials(attributes::SurfaceAttributes& surface) {
  std::vector<int32_t> renumbered(surface.materials.size(), -1);
  for (const attributes::SourceTriangle& t : surface.triangles) {
    if (t.material >= 0 && static_cast<size_t>(t.material) < renumbered.size()) renumbered[static_cast<size_t>(t.material)] = 0;
  }
  std::vector<attributes::SurfaceMaterial> kept;
  for (size_t m = 0; m < surface.materials.size(); ++m) {
    if (renumbered[m] < 0) continue;
    renumbered[m] = static_cast<int32_t>(kept.size());
    kept.push_back(std::move(surface.materials[m]));
  }
  surface.materials = std::move(kept);
  for (attributes::SourceTriangle& t : surface.triangles) {
    t.material = t.material >= 0 && static_cast<size_t>(t.material) < renumbered.size() ? renumbered[static_cast<size_t>(t.material)] : -1;
  }
}

// FBX keeps coordinates in units of UnitScaleFactor centimetres; 1 elsewhere.
double MetresPerUnit(const aiScene& scene, const std::string& ext, const std::string& fileName,
                     std::vector<std::string>& log) {
  if (ext != "fbx" || !scene.mMetaData) return 1.0;
  double centimetres = 0.0;
  float single = 0.0f;
  if (scene.mMetaData->Get("UnitScaleFactor", centimetres)) {
  } else if (scene.mMetaData->Get("UnitScaleFactor", single)) {
    centimetres = single;
  } else {
    return 1.0;
  }
  if (!std::isfinite(centimetres) || centimetres <= 0.0) {
    log.push_back(fileName + ": unit scale " + std::to_string(centimetres) + " cm ignored");
    return 1.0;
  }
  return centimetres / 100.0;
}

void Append(const TriangleMesh& part, TriangleMesh& out) {
  const int base = static_cast<int>(out.points.size());
  out.points.insert(out.points.end(), part.points.begin(), part.points.end());
  for (const auto& t : part.triangles) out.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
}

// The objects welded each on its own and put together, or welded as one when
// only that closes them.
TriangleMesh WeldObjects(std::vector<TriangleMesh> objects, const std::string& fileName, std::vector<std::string>& log) {
  TriangleMesh all, byObject;
  int weldedObjects = 0;
  for (TriangleMesh& object : objects) {
    if (objects.size() > 1) Append(object, all);
    if (CountBadEdges(object) == 0) {
      DropUnusedPoints(object);
    } else {
      WeldByPosition(object);
      ++weldedObjects;
    }
    Append(object, byObject);
  }
  if (objects.size() > 1) {
    log.push_back(fileName + ": " + std::to_string(objects.size()) + " objects read apart, " +
                  std::to_string(weldedObjects) + " of them welded by position");
    if (CountBadEdges(byObject) > 0) {
      WeldByPosition(all);
      if (IsClosed(all)) {
        log.push_back(fileName + ": the objects close only together and were welded as one surface");
        return all;
      }
    }
  }
  return byObject;
}

std::string ShellList(const std::vector<int>& shells) {
  constexpr size_t kListed = 10;
  std::string list;
  for (size_t i = 0; i < std::min(kListed, shells.size()); ++i) list += (i ? ", " : "") + std::to_string(shells[i] + 1);
  if (shells.size() > kListed) list += ", ...";
  return list;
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

  std::vector<LoggedMessage> logged;
  Assimp::Importer importer;
  const aiScene* scene = nullptr;
  {
    ScopedMessageLog log(logged);
    scene = importer.ReadFile(fileName, aiProcess_Triangulate);
  }
  if (!scene) {
    const std::string reason = importer.GetErrorString();
    // Index errors are one kind of fault whichever reader finds them.
    const ExitCode code = reason.find("out of range") != std::string::npos ? kExitInvalidMesh : kExitInputFormat;
    throw AppError(code, fileName + ": cannot read mesh: " + reason);
  }
  ImportResult result;
  for (const LoggedMessage& message : logged) {
    // A reader that found an index out of range and clamped it has changed the mesh.
    if (message.error && message.text.find("out of range") != std::string::npos) {
      throw AppError(kExitInvalidMesh, fileName + ": " + message.text);
    }
    result.log.push_back(fileName + ": " + (message.error ? "reader error: " : "reader warning: ") + message.text);
  }

  result.unitScale = MetresPerUnit(*scene, ext, fileName, result.log);
  if (result.unitScale != 1.0) {
    char line[160];
    std::snprintf(line, sizeof line, ": coordinates scaled by %g to metres (the file's unit is %g cm)", result.unitScale,
                  result.unitScale * 100.0);
    result.log.push_back(fileName + line);
  }
  std::vector<TriangleMesh> objects;
  if (scene->mRootNode) CollectObjects(*scene, *scene->mRootNode, aiMatrix4x4(), result.unitScale, fileName, objects);
  result.mesh = WeldObjects(std::move(objects), fileName, result.log);
  if (scene->mRootNode && AnyMeshHasUvs(*scene)) {
    result.attributes.hasNormals = EveryMeshHasNormals(*scene);
    CollectAttributeTriangles(*scene, *scene->mRootNode, aiMatrix4x4(), result.unitScale, result.attributes.hasNormals,
                              result.attributes);
    result.attributes.materials = CollectMaterials(*scene, path);
    DropUnusedMaterials(result.attributes);
    attributes::FindCharts(result.attributes);
  }
  if (result.mesh.triangles.empty()) throw AppError(kExitInvalidMesh, fileName + ": the file holds no triangles");

  const ShellOrientation orientation = TurnShellsOutward(result.mesh);
  if (!orientation.turned.empty()) {
    if (orientation.shells == 1) {
      result.warnings.push_back(fileName + ": the mesh is inside out (its triangles face inwards) and was turned outward");
    } else {
      result.warnings.push_back(fileName + ": " + std::to_string(orientation.turned.size()) + " of " +
                                std::to_string(orientation.closedShells) +
                                " closed shells were inside out and were turned outward (shells " +
                                ShellList(orientation.turned) + ")");
    }
  }
  return result;
}

}  // namespace app
