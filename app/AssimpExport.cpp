// Building the Assimp scene of the fragments and exporting it to memory.
#include "app/AssimpExport.h"

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <cstdint>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/ExitCodes.h"

namespace app {
namespace {

// The material is allocated here and handed over raw; ExportWithAssimp puts it straight into the
// scene, whose destructor then frees it.
aiMaterial* MakeMaterial(const char* name, const aiColor4D& colour) {
  auto* material = new aiMaterial;
  const aiString materialName(name);
  material->AddProperty(&materialName, AI_MATKEY_NAME);
  material->AddProperty(&colour, 1, AI_MATKEY_COLOR_DIFFUSE);
  // The same colour goes in under both keys, so an exporter finds it whether it looks up the
  // diffuse or the base colour.
  material->AddProperty(&colour, 1, AI_MATKEY_BASE_COLOR);
  return material;
}

// Copies one part into the raw arrays that aiMesh owns and frees in its destructor. The part must
// have a normal for every position, and its triangles must index its own positions, because the
// indices are copied without an offset.
aiMesh* MakeMesh(const std::string& name, const ShadedPart& part, unsigned materialIndex, const Vec3d& origin) {
  auto* mesh = new aiMesh;
  mesh->mName = aiString(name);
  mesh->mMaterialIndex = materialIndex;
  mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  mesh->mNumVertices = static_cast<unsigned>(part.positions.size());
  mesh->mVertices = new aiVector3D[mesh->mNumVertices];
  mesh->mNormals = new aiVector3D[mesh->mNumVertices];
  for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
    // The origin is subtracted in double precision, before the narrowing to float. With a vertex
    // at 1000000.01 and an origin at 1000000 the stored value is about 0.01, whereas floats of
    // that size are 0.0625 apart and would lose it.
    const Vec3d p = part.positions[v] - origin;
    mesh->mVertices[v] = aiVector3D(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    const Vec3d& n = part.normals[v];
    mesh->mNormals[v] = aiVector3D(static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z));
  }
  mesh->mNumFaces = static_cast<unsigned>(part.triangles.size());
  mesh->mFaces = new aiFace[mesh->mNumFaces];
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    mesh->mFaces[f].mNumIndices = 3;
    mesh->mFaces[f].mIndices = new unsigned[3];
    for (int c = 0; c < 3; ++c) mesh->mFaces[f].mIndices[c] = static_cast<unsigned>(part.triangles[f][c]);
  }
  return mesh;
}

// Copies the bytes instead of casting the pointer, so the offset need not be aligned. The caller
// must make sure that four bytes exist there.
uint32_t ReadWord(const std::string& bytes, size_t offset) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

void AppendWord(std::string& out, uint32_t value) {
  char word[4];
  std::memcpy(word, &value, sizeof word);
  out.append(word, sizeof word);
}

void MatricesToTranslations(nlohmann::json& document) {
  if (!document.contains("nodes")) return;
  for (auto& node : document["nodes"]) {
    if (!node.contains("matrix")) continue;
    const auto& m = node["matrix"];
    // Column-major; a pure translation has the identity in its upper 3x3 and (0,0,0,1) in its last row.
    static constexpr double kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    // The size is tested first, so m[15] is read only from a full matrix. Entries 12 to 14 are
    // left uncompared because they are the translation: 1,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1 becomes
    // the translation 5,6,7.
    bool pureTranslation = m.size() == 16 && m[15].get<double>() == 1.0;
    for (int i = 0; i < 12 && pureTranslation; ++i) pureTranslation = m[static_cast<size_t>(i)].get<double>() == kIdentity[i];
    if (!pureTranslation) continue;
    // m refers into the node's matrix, so its values must be copied out before the erase. The
    // matrix has to go because glTF allows a node either a matrix or separate transform
    // properties, not both.
    node["translation"] = {m[12], m[13], m[14]};
    node.erase("matrix");
  }
}

}  // namespace

std::string ExportWithAssimp(const std::vector<ShadedFragment>& fragments, const char* formatId, bool pivotAtCentroid) {
  // aiScene's destructor frees everything reachable from it.
  auto scene = std::make_unique<aiScene>();
  scene->mNumMaterials = 2;
  scene->mMaterials = new aiMaterial*[2];
  scene->mMaterials[0] = MakeMaterial("exterior", aiColor4D(0.78f, 0.76f, 0.72f, 1.0f));
  scene->mMaterials[1] = MakeMaterial("interior", aiColor4D(0.85f, 0.42f, 0.28f, 1.0f));

  std::vector<aiMesh*> meshes;
  scene->mRootNode = new aiNode("fragments");
  scene->mRootNode->mNumChildren = static_cast<unsigned>(fragments.size());
  scene->mRootNode->mChildren = new aiNode*[fragments.size()];
  for (size_t k = 0; k < fragments.size(); ++k) {
    const ShadedFragment& fragment = fragments[k];
    const Vec3d origin = pivotAtCentroid ? fragment.centroid : Vec3d{};
    auto* node = new aiNode(fragment.name);
    node->mParent = scene->mRootNode;
    // a4, b4 and c4 form the translation column of Assimp's matrix; the other entries keep the
    // identity that aiNode starts with.
    node->mTransformation.a4 = static_cast<float>(origin.x);
    node->mTransformation.b4 = static_cast<float>(origin.y);
    node->mTransformation.c4 = static_cast<float>(origin.z);
    // Indices into the scene-wide mesh list. If the first fragment has both parts it takes 0 and
    // 1, and a second one with only an interior takes 2.
    std::vector<unsigned> own;
    const ShadedPart* parts[2] = {&fragment.exterior, &fragment.interior};
    for (unsigned material = 0; material < 2; ++material) {
      if (parts[material]->triangles.empty()) continue;
      own.push_back(static_cast<unsigned>(meshes.size()));
      meshes.push_back(MakeMesh(fragment.name, *parts[material], material, origin));
    }
    node->mNumMeshes = static_cast<unsigned>(own.size());
    node->mMeshes = new unsigned[own.size()];
    std::copy(own.begin(), own.end(), node->mMeshes);
    scene->mRootNode->mChildren[k] = node;
  }
  scene->mNumMeshes = static_cast<unsigned>(meshes.size());
  scene->mMeshes = new aiMesh*[meshes.size()];
  std::copy(meshes.begin(), meshes.end(), scene->mMeshes);

  Assimp::Exporter exporter;
  // The blob belongs to the exporter, so its bytes are copied into the returned string before the
  // exporter is destroyed.
  const aiExportDataBlob* blob = exporter.ExportToBlob(scene.get(), formatId);
  if (!blob) throw AppError(kExitInternal, std::string("cannot encode ") + formatId + ": " + exporter.GetErrorString());
  return std::string(static_cast<const char*>(blob->data), blob->size);
}

std::string EncodeGlbWithAssimp(const std::vector<ShadedFragment>& fragments) {
  const std::string glb = ExportWithAssimp(fragments, "glb2", true);
  constexpr uint32_t kJsonChunk = 0x4E4F534A;
  // The size test comes first because the word at offset 16 ends at byte 20. The JSON length is at
  // 12, the chunk type at 16 and the text starts at 20.
  if (glb.size() < 20 || glb.compare(0, 4, "glTF") != 0 || ReadWord(glb, 16) != kJsonChunk) {
    throw AppError(kExitInternal, "cannot encode glb: unexpected container from the exporter");
  }
  const uint32_t jsonLength = ReadWord(glb, 12);
  nlohmann::json document = nlohmann::json::parse(glb.substr(20, jsonLength));
  MatricesToTranslations(document);
  std::string json = document.dump();
  while (json.size() % 4 != 0) json += ' ';
  // The old length is right here, not json.size(), since glb is still the container Assimp wrote.
  const std::string rest = glb.substr(20 + jsonLength);  // the binary chunk, header included

  std::string out = "glTF";
  AppendWord(out, 2);
  // The total counts the file header, the JSON chunk's header, the padded text and the rest: 1000
  // bytes of JSON and 508 of rest give 12 + 8 + 1000 + 508 = 1528.
  AppendWord(out, static_cast<uint32_t>(12 + 8 + json.size() + rest.size()));
  AppendWord(out, static_cast<uint32_t>(json.size()));
  AppendWord(out, kJsonChunk);
  out += json;
  out += rest;
  return out;
}

}  // namespace app
