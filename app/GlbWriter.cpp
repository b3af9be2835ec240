// Binary glTF, streamed.
//
// Each fragment is one node translated to its centroid ("translation"), with
// one mesh whose primitives are its exterior and interior parts. glTF keeps one
// index per vertex, so each part has a vertex per distinct (point, normal) pair
// of its corners, in order of first use, and 32-bit indices; a point's position
// (relative to the centroid, as a 32-bit float) is computed once from the same
// doubles wherever it appears, so the copies of a point on either side of a
// crease or a cut are bit-identical and a reader that welds a node's vertices
// by exact position gets the fragment closed. Every part has three accessors
// and buffer views in a row (positions, normals, indices) packed in one buffer.
// The JSON text is nlohmann's dump of the document (keys sorted), padded with
// spaces to 4 bytes.
//
// The JSON chunk comes first and the header holds the total length, so a
// first pass over the fragments builds the JSON (small: a few hundred bytes per
// fragment) and the sizes; the second shades and joins each part again and
// streams it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "app/Writers.h"

namespace app {
namespace {

constexpr uint32_t kJsonChunk = 0x4E4F534A;
constexpr uint32_t kBinaryChunk = 0x004E4942;
constexpr int kFloat = 5126, kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;

using Float3 = std::array<float, 3>;

Float3 ToFloat(const Vec3d& v) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }

// A part as the file holds it: its vertices and their indices.
struct GlbPart {
  std::vector<Float3> positions;
  std::vector<Float3> normals;
  std::vector<uint32_t> indices;
};

GlbPart JoinPart(const ShadedFragment& fragment, const ShadedPart& part) {
  std::unordered_map<uint64_t, uint32_t> vertexOf;
  vertexOf.reserve(part.triangles.size() * 3);
  GlbPart out;
  out.indices.reserve(part.triangles.size() * 3);
  for (size_t t = 0; t < part.triangles.size(); ++t) {
    for (int c = 0; c < 3; ++c) {
      const int point = part.triangles[t][c], normal = part.cornerNormals[t][c];
      const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(point)) << 32) | static_cast<uint32_t>(normal);
      const auto [it, inserted] = vertexOf.try_emplace(key, static_cast<uint32_t>(out.positions.size()));
      if (inserted) {
        out.positions.push_back(ToFloat(fragment.positions[static_cast<size_t>(point)] - fragment.centroid));
        out.normals.push_back(ToFloat(fragment.normals[static_cast<size_t>(normal)]));
      }
      out.indices.push_back(it->second);
    }
  }
  return out;
}

// Accessor bounds per component, as glTF asks for positions.
std::pair<nlohmann::json, nlohmann::json> Bounds(const std::vector<Float3>& values) {
  double low[3], high[3];
  for (int j = 0; j < 3; ++j) {
    low[j] = std::numeric_limits<double>::max();
    high[j] = -std::numeric_limits<double>::max();
  }
  for (const Float3& v : values) {
    for (int j = 0; j < 3; ++j) {
      low[j] = std::min(low[j], double{v[static_cast<size_t>(j)]});
      high[j] = std::max(high[j], double{v[static_cast<size_t>(j)]});
    }
  }
  return {nlohmann::json::array({low[0], low[1], low[2]}), nlohmann::json::array({high[0], high[1], high[2]})};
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

nlohmann::json Material(const char* name, float r, float g, float b) {
  return {{"name", name},
          {"pbrMetallicRoughness",
           {{"baseColorFactor", nlohmann::json::array({double{r}, double{g}, double{b}, 1.0})}, {"metallicFactor", 0.0}}}};
}

// What the JSON says of one part, worked out beside the shading.
struct PartFacts {
  size_t vertexCount = 0;
  size_t indexCount = 0;
  nlohmann::json positionMin, positionMax;
};

struct FragmentFacts {
  std::string name;
  Vec3d centroid;
  std::array<std::optional<PartFacts>, 2> parts;  // by material; none for an empty part
};

FragmentFacts FactsOf(const ShadedFragment& fragment) {
  FragmentFacts facts{fragment.name, fragment.centroid, {}};
  for (int material = 0; material < 2; ++material) {
    const ShadedPart& source = PartOf(fragment, material);
    if (source.triangles.empty()) continue;
    const GlbPart part = JoinPart(fragment, source);
    auto [low, high] = Bounds(part.positions);
    facts.parts[static_cast<size_t>(material)] = PartFacts{part.positions.size(), part.indices.size(), std::move(low), std::move(high)};
  }
  return facts;
}

// The binary chunk's bytes of one fragment: per part positions, normals, indices.
std::string BinaryOf(const ShadedFragment& fragment) {
  std::string bytes;
  for (int material = 0; material < 2; ++material) {
    const ShadedPart& source = PartOf(fragment, material);
    if (source.triangles.empty()) continue;
    const GlbPart part = JoinPart(fragment, source);
    bytes.append(reinterpret_cast<const char*>(part.positions.data()), part.positions.size() * sizeof(Float3));
    bytes.append(reinterpret_cast<const char*>(part.normals.data()), part.normals.size() * sizeof(Float3));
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
      const size_t vertexBytes = part.vertexCount * sizeof(Float3), indexBytes = part.indexCount * 4;
      accessors.Add({{"bufferView", accessor}, {"componentType", kFloat}, {"count", part.vertexCount},
                     {"max", part.positionMax}, {"min", part.positionMin}, {"type", "VEC3"}});
      accessors.Add({{"bufferView", accessor + 1}, {"componentType", kFloat}, {"count", part.vertexCount}, {"type", "VEC3"}});
      accessors.Add({{"bufferView", accessor + 2}, {"componentType", kUnsignedInt}, {"count", part.indexCount}, {"type", "SCALAR"}});
      for (const size_t length : {vertexBytes, vertexBytes}) {
        bufferViews.Add({{"buffer", 0}, {"byteLength", length}, {"byteOffset", byteOffset}, {"target", kArrayBuffer}});
        byteOffset += length;
      }
      bufferViews.Add({{"buffer", 0}, {"byteLength", indexBytes}, {"byteOffset", byteOffset}, {"target", kElementArrayBuffer}});
      byteOffset += indexBytes;
      primitives.push_back({{"attributes", {{"NORMAL", accessor + 1}, {"POSITION", accessor}}},
                            {"indices", accessor + 2}, {"material", material}, {"mode", 4}});
      accessor += 3;
    }
    nlohmann::json node = {{"name", fragment.name}};
    if (!primitives.empty()) {
      meshes.Add({{"name", fragment.name}, {"primitives", primitives}});
      node["mesh"] = mesh++;
    }
    const Float3 translation = ToFloat(fragment.centroid);
    if (translation != Float3{0.0f, 0.0f, 0.0f}) {
      node["translation"] = nlohmann::json::array({double{translation[0]}, double{translation[1]}, double{translation[2]}});
    }
    nodes.Add(node);
    rootChildren.push_back(++k);
  });
  nlohmann::json root = {{"name", "fragments"}};
  if (!rootChildren.empty()) root["children"] = rootChildren;

  const nlohmann::json asset = {{"generator", "klastor " KLASTOR_VERSION}, {"version", "2.0"}};
  // An empty buffer is listed as no buffer; empty lists are left out.
  const nlohmann::json buffers =
      byteOffset == 0 ? nlohmann::json::array() : nlohmann::json::array({{{"byteLength", byteOffset}}});
  const nlohmann::json materials = nlohmann::json::array({Material("exterior", 0.78f, 0.76f, 0.72f), Material("interior", 0.85f, 0.42f, 0.28f)});
  const nlohmann::json scenes = nlohmann::json::array({{{"nodes", nlohmann::json::array({0})}}});
  const auto member = [](const char* name, const std::string& elements) {
    return elements.empty() ? std::string() : "\"" + std::string(name) + "\":[" + elements + "],";
  };
  std::string json = "{" + member("accessors", accessors.text) + "\"asset\":" + asset.dump() + "," +
                     member("bufferViews", bufferViews.text) + "\"buffers\":" + buffers.dump() + "," +
                     "\"materials\":" + materials.dump() + "," + member("meshes", meshes.text) + "\"nodes\":[" +
                     root.dump() + (nodes.text.empty() ? "" : ",") + nodes.text + "],\"scene\":0,\"scenes\":" +
                     scenes.dump() + "}";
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
