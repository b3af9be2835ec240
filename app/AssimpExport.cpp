// Building the Assimp scene of the fragments and exporting it to memory.
#include "app/AssimpExport.h"

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <memory>

#include "app/ExitCodes.h"

namespace app {
namespace {

aiMaterial* MakeMaterial(const char* name, const aiColor4D& colour) {
  auto* material = new aiMaterial;
  const aiString materialName(name);
  material->AddProperty(&materialName, AI_MATKEY_NAME);
  material->AddProperty(&colour, 1, AI_MATKEY_COLOR_DIFFUSE);
  material->AddProperty(&colour, 1, AI_MATKEY_BASE_COLOR);
  return material;
}

aiMesh* MakeMesh(const std::string& name, const ShadedPart& part, unsigned materialIndex, const Vec3d& origin) {
  auto* mesh = new aiMesh;
  mesh->mName = aiString(name);
  mesh->mMaterialIndex = materialIndex;
  mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  mesh->mNumVertices = static_cast<unsigned>(part.positions.size());
  mesh->mVertices = new aiVector3D[mesh->mNumVertices];
  mesh->mNormals = new aiVector3D[mesh->mNumVertices];
  for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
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
    node->mTransformation.a4 = static_cast<float>(origin.x);
    node->mTransformation.b4 = static_cast<float>(origin.y);
    node->mTransformation.c4 = static_cast<float>(origin.z);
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
  const aiExportDataBlob* blob = exporter.ExportToBlob(scene.get(), formatId);
  if (!blob) throw AppError(kExitInternal, std::string("cannot encode ") + formatId + ": " + exporter.GetErrorString());
  return std::string(static_cast<const char*>(blob->data), blob->size);
}

}  // namespace app
