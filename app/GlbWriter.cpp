// Binary glTF, streamed: the bytes of EncodeGlbWithAssimp (AssimpExport.h)
// without building an Assimp scene or holding the binary chunk.
//
// What that path does, and this file repeats: each fragment is one node
// translated to its centroid (written as "translation"; Assimp treats a matrix
// within 0.01 of the identity as none and writes no transform), with one mesh
// whose primitives are its exterior and interior parts. Each part's vertices,
// relative to the centroid in 32-bit floats, go through Assimp's joining of
// identical vertices (same position hash, same tolerance, same hash table, so
// the same vertices merge), then its normals are normalised again in float.
// Every part has three accessors and buffer views in a row (positions, normals,
// 32-bit indices) packed in one buffer. The JSON text is nlohmann's dump of
// the document (keys sorted), padded with spaces to 4 bytes.
//
// The JSON chunk comes first and the header holds the total length, so a
// first pass over the fragments builds the JSON (small: a few hundred bytes per
// fragment) and the sizes; the second shades and joins each part again and
// streams it.
#include <algorithm>
#include <array>
#include <assimp/types.h>
#include <assimp/version.h>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "app/PhysicsJson.h"
#include "app/Writers.h"

namespace app {
namespace {

constexpr uint32_t kJsonChunk = 0x4E4F534A;
constexpr uint32_t kBinaryChunk = 0x004E4942;
constexpr int kFloat = 5126, kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;

// A part as the file holds it: joined vertices and their indices.
struct GlbPart {
  std::vector<aiVector3D> positions;
  std::vector<aiVector3D> normals;
  std::vector<uint32_t> indices;
};

struct JoinKey {
  aiVector3D position;
  aiVector3D normal;
};

// Assimp's vertex hash: the three position components combined.
struct JoinHash {
  size_t operator()(const JoinKey& key) const noexcept {
    size_t seed = 0;
    for (const float component : {key.position.x, key.position.y, key.position.z}) {
      seed ^= std::hash<float>()(component) + 0x9e3779b9 + (seed << 6) + (seed >> 2);
    }
    return seed;
  }
};

// Assimp's vertex equality: position and normal each within 1e-5.
struct JoinEqual {
  bool operator()(const JoinKey& a, const JoinKey& b) const {
    static const float squareEpsilon = 1e-5f * 1e-5f;
    return (a.position - b.position).SquareLength() <= squareEpsilon &&
           (a.normal - b.normal).SquareLength() <= squareEpsilon;
  }
};

GlbPart JoinPart(const ShadedPart& part, const Vec3d& origin) {
  const size_t count = part.positions.size();
  std::vector<bool> used(count, false);
  for (const auto& t : part.triangles) {
    for (const int c : t) used[static_cast<size_t>(c)] = true;
  }
  // Built as Assimp builds it (bucket count, then reserve): the table's layout
  // decides which of several near-equal vertices a lookup finds.
  std::unordered_map<JoinKey, int, JoinHash, JoinEqual> indexOf(count, JoinHash(), JoinEqual());
  indexOf.reserve(count);
  std::vector<uint32_t> replacement(count, 0);
  GlbPart out;
  for (size_t v = 0; v < count; ++v) {
    if (!used[v]) continue;
    const Vec3d p = part.positions[v] - origin;
    const Vec3d& n = part.normals[v];
    const JoinKey key{aiVector3D(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)),
                      aiVector3D(static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z))};
    const auto found = indexOf.find(key);
    if (found != indexOf.end()) {
      replacement[v] = static_cast<uint32_t>(found->second);
      continue;
    }
    const int index = static_cast<int>(out.positions.size());
    indexOf[key] = index;
    replacement[v] = static_cast<uint32_t>(index);
    out.positions.push_back(key.position);
    out.normals.push_back(key.normal);
  }
  for (aiVector3D& normal : out.normals) normal.NormalizeSafe();
  out.indices.reserve(part.triangles.size() * 3);
  for (const auto& t : part.triangles) {
    for (const int c : t) out.indices.push_back(replacement[static_cast<size_t>(c)]);
  }
  return out;
}

// Bounds as Assimp's accessors hold them: doubles, non-finite values skipped.
nlohmann::json Bounds(const std::vector<aiVector3D>& values, bool max) {
  double bound[3];
  for (double& b : bound) b = max ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
  for (const aiVector3D& v : values) {
    const float components[3] = {v.x, v.y, v.z};
    for (int j = 0; j < 3; ++j) {
      const double value = components[j];
      if (!std::isfinite(value)) continue;
      if (max ? value > bound[j] : value < bound[j]) bound[j] = value;
    }
  }
  return nlohmann::json::array({bound[0], bound[1], bound[2]});
}

struct JsonList {
  std::string text;
  void Add(const nlohmann::json& element) {
    if (!text.empty()) text += ',';
    text += element.dump();
  }
};

const ShadedPart& PartOf(const ShadedFragment& fragment, int material) {
  return material == 0 ? fragment.exterior : fragment.interior;
}

// A node is written without a transform when its matrix passes aiMatrix4x4::IsIdentity.
bool NearIdentity(const aiVector3D& translation) {
  const float epsilon = 10e-3f;
  for (const float t : {translation.x, translation.y, translation.z}) {
    if (!(t <= epsilon && t >= -epsilon)) return false;
  }
  return true;
}

std::string GeneratorName() {
  return "Open Asset Import Library (assimp v" + std::to_string(aiGetVersionMajor()) + "." +
         std::to_string(aiGetVersionMinor()) + "." + std::to_string(aiGetVersionRevision()) + ")";
}

nlohmann::json Material(const char* name, float r, float g, float b) {
  return {{"name", name},
          {"pbrMetallicRoughness",
           {{"baseColorFactor", nlohmann::json::array({double{r}, double{g}, double{b}, 1.0})}, {"metallicFactor", 0.0}}}};
}

// What the JSON says of one part, worked out beside the shading.
struct PartFacts {
  size_t vertexCount = 0;
  size_t indexCount = 0;
  nlohmann::json positionMax, positionMin, normalMax, normalMin;
  uint32_t minIndex = 0, maxIndex = 0;
};

struct FragmentFacts {
  std::string name;
  Vec3d centroid;
  std::array<std::optional<PartFacts>, 2> parts;  // by material; none for an empty part
  std::optional<post::MassProperties> physics;
};

FragmentFacts FactsOf(const ShadedFragment& fragment) {
  FragmentFacts facts{fragment.name, fragment.centroid, {}, fragment.physics};
  for (int material = 0; material < 2; ++material) {
    const ShadedPart& source = PartOf(fragment, material);
    if (source.triangles.empty()) continue;
    const GlbPart part = JoinPart(source, fragment.centroid);
    const auto [minIndex, maxIndex] = std::minmax_element(part.indices.begin(), part.indices.end());
    facts.parts[static_cast<size_t>(material)] =
        PartFacts{part.positions.size(), part.indices.size(), Bounds(part.positions, true), Bounds(part.positions, false),
                  Bounds(part.normals, true), Bounds(part.normals, false), *minIndex, *maxIndex};
  }
  return facts;
}

// The binary chunk's bytes of one fragment: per part positions, normals, indices.
std::string BinaryOf(const ShadedFragment& fragment) {
  std::string bytes;
  for (int material = 0; material < 2; ++material) {
    const ShadedPart& source = PartOf(fragment, material);
    if (source.triangles.empty()) continue;
    const GlbPart part = JoinPart(source, fragment.centroid);
    bytes.append(reinterpret_cast<const char*>(part.positions.data()), part.positions.size() * sizeof(aiVector3D));
    bytes.append(reinterpret_cast<const char*>(part.normals.data()), part.normals.size() * sizeof(aiVector3D));
    bytes.append(reinterpret_cast<const char*>(part.indices.data()), part.indices.size() * sizeof(uint32_t));
  }
  return bytes;
}

// The JSON text and the binary chunk's length.
std::pair<std::string, size_t> BuildJson(const ShadedFragments& fragments, int threads) {
  JsonList accessors, bufferViews, meshes, nodes;
  nlohmann::json rootChildren = nlohmann::json::array();
  size_t byteOffset = 0;
  int accessor = 0, mesh = 0;
  size_t k = 0;
  fragments.Map<FragmentFacts>(threads, [](const ShadedFragment& fragment, size_t) { return FactsOf(fragment); },
                               [&](const FragmentFacts& fragment) {
    nlohmann::json primitives = nlohmann::json::array();
    for (int material = 0; material < 2; ++material) {
      if (!fragment.parts[static_cast<size_t>(material)]) continue;
      const PartFacts& part = *fragment.parts[static_cast<size_t>(material)];
      const size_t vertexBytes = part.vertexCount * 12, indexBytes = part.indexCount * 4;
      for (const auto* bounds : {&part.positionMax, &part.normalMax}) {
        const nlohmann::json& min = bounds == &part.positionMax ? part.positionMin : part.normalMin;
        accessors.Add({{"bufferView", accessor}, {"byteOffset", 0}, {"componentType", kFloat},
                       {"count", part.vertexCount}, {"max", *bounds}, {"min", min}, {"type", "VEC3"}});
        bufferViews.Add({{"buffer", 0}, {"byteLength", vertexBytes}, {"byteOffset", byteOffset}, {"target", kArrayBuffer}});
        byteOffset += vertexBytes;
        ++accessor;
      }
      accessors.Add({{"bufferView", accessor}, {"byteOffset", 0}, {"componentType", kUnsignedInt},
                     {"count", part.indexCount}, {"max", nlohmann::json::array({part.maxIndex})}, {"min", nlohmann::json::array({part.minIndex})}, {"type", "SCALAR"}});
      bufferViews.Add({{"buffer", 0}, {"byteLength", indexBytes}, {"byteOffset", byteOffset}, {"target", kElementArrayBuffer}});
      byteOffset += indexBytes;
      ++accessor;
      primitives.push_back({{"attributes", {{"NORMAL", accessor - 2}, {"POSITION", accessor - 3}}},
                            {"indices", accessor - 1}, {"material", material}, {"mode", 4}});
    }
    nlohmann::json node = {{"name", fragment.name}};
    if (!primitives.empty()) {
      meshes.Add({{"name", fragment.name}, {"primitives", primitives}});
      node["mesh"] = mesh++;
    }
    const aiVector3D translation(static_cast<float>(fragment.centroid.x), static_cast<float>(fragment.centroid.y),
                                 static_cast<float>(fragment.centroid.z));
    if (!NearIdentity(translation)) {
      node["translation"] = nlohmann::json::array({double{translation.x}, double{translation.y}, double{translation.z}});
    }
    // Rigid-body data where engines look for an application's own values.
    if (fragment.physics) node["extras"] = PhysicsJson<nlohmann::json>(*fragment.physics);
    nodes.Add(node);
    rootChildren.push_back(++k);
  });
  nlohmann::json root = {{"name", "fragments"}};
  if (!rootChildren.empty()) root["children"] = rootChildren;

  const nlohmann::json asset = {{"generator", GeneratorName()}, {"version", "2.0"}};
  // An empty buffer is listed as no buffer; empty lists are left out.
  const nlohmann::json buffers =
      byteOffset == 0 ? nlohmann::json::array() : nlohmann::json::array({{{"byteLength", byteOffset}}});
  const nlohmann::json extensions = nlohmann::json::array({"KHR_materials_volume", "FB_ngon_encoding"});
  const nlohmann::json materials = nlohmann::json::array({Material("exterior", 0.78f, 0.76f, 0.72f), Material("interior", 0.85f, 0.42f, 0.28f)});
  const nlohmann::json scenes = nlohmann::json::array({{{"nodes", nlohmann::json::array({0})}}});
  const auto member = [](const char* name, const std::string& elements) {
    return elements.empty() ? std::string() : "\"" + std::string(name) + "\":[" + elements + "],";
  };
  std::string json = "{" + member("accessors", accessors.text) + "\"asset\":" + asset.dump() + "," +
                     member("bufferViews", bufferViews.text) + "\"buffers\":" + buffers.dump() +
                     ",\"extensionsUsed\":" + extensions.dump() + ",\"materials\":" + materials.dump() + "," +
                     member("meshes", meshes.text) + "\"nodes\":[" + root.dump() + (nodes.text.empty() ? "" : ",") +
                     nodes.text + "],\"scene\":0,\"scenes\":" + scenes.dump() + "}";
  while (json.size() % 4 != 0) json += ' ';
  return {std::move(json), byteOffset};
}

}  // namespace

void WriteGlb(BufferedOutput& out, const ShadedFragments& fragments, int threads) {
  const auto [json, binaryLength] = BuildJson(fragments, threads);
  out.Append("glTF");
  out.AppendBinary(uint32_t{2});
  // Without any triangles there is no binary chunk.
  const size_t binaryChunk = binaryLength == 0 ? 0 : 8 + binaryLength;
  out.AppendBinary(static_cast<uint32_t>(12 + 8 + json.size() + binaryChunk));
  out.AppendBinary(static_cast<uint32_t>(json.size()));
  out.AppendBinary(kJsonChunk);
  out.Append(json);
  if (binaryChunk == 0) return;
  out.AppendBinary(static_cast<uint32_t>(binaryLength));
  out.AppendBinary(kBinaryChunk);
  fragments.Map<std::string>(threads, [](const ShadedFragment& fragment, size_t) { return BinaryOf(fragment); },
                             [&](const std::string& bytes) { out.Append(bytes); });
}

}  // namespace app
