// Binary glTF, streamed.
//
// Each fragment is one node translated to its centroid ("translation"), with
// one mesh whose primitives are its exterior and interior parts. glTF keeps one
// index per vertex. The exterior has a vertex per distinct (point, normal) pair
// of its corners, in order of first use; the interior (flat cut faces) has no
// normals, which glTF readers must then compute flat, and so a vertex per
// point. A point's position (relative to the centroid, as a 32-bit float) is
// computed once from the same doubles wherever it appears, so the copies of a
// point on either side of a crease or a cut are bit-identical and a reader
// that welds a node's vertices by exact position gets the fragment closed.
// Indices are 16-bit where a part has fewer than 65,536 vertices (nearly
// always), else 32-bit. Every part has its accessors and buffer views in a row
// (positions, normals for the exterior, indices, each view padded to 4 bytes)
// packed in one buffer. The JSON text is nlohmann's dump of the document (keys
// sorted), padded with spaces to 4 bytes.
//
// The JSON chunk comes first and the header holds the total length, so a
// first pass over the fragments builds the JSON (small: a few hundred bytes per
// fragment) and the sizes; the second shades and joins each part again and
// streams it.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <nlohmann/json.hpp>

#include "app/PhysicsJson.h"
#include "app/Writers.h"

namespace app {
namespace {

constexpr uint32_t kJsonChunk = 0x4E4F534A;
constexpr uint32_t kBinaryChunk = 0x004E4942;
constexpr int kFloat = 5126, kUnsignedShort = 5123, kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;

using Float3 = std::array<float, 3>;

Float3 ToFloat(const Vec3d& v) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }

// A part as the file holds it: its vertices and their indices.
struct GlbPart {
  std::vector<Float3> positions;
  std::vector<Float3> normals;  // one per position, or none
  std::vector<uint32_t> indices;

  bool ShortIndices() const { return positions.size() <= 0xFFFF; }
  size_t IndexBytes() const { return indices.size() * (ShortIndices() ? 2 : 4); }
};

size_t PaddedTo4(size_t bytes) { return (bytes + 3) / 4 * 4; }

GlbPart JoinPart(const ShadedFragment& fragment, const ShadedPart& part, bool withNormals) {
  // The vertices of a point are few (one per normal around it): a chain per
  // point, searched for the corner's normal.
  std::vector<int> firstOfPoint(fragment.positions.size(), -1);
  std::vector<int> nextOfPoint, normalOf;
  GlbPart out;
  out.indices.reserve(part.triangles.size() * 3);
  for (size_t t = 0; t < part.triangles.size(); ++t) {
    for (int c = 0; c < 3; ++c) {
      const int point = part.triangles[t][c], normal = withNormals ? part.cornerNormals[t][c] : -1;
      int vertex = firstOfPoint[static_cast<size_t>(point)];
      while (vertex >= 0 && normalOf[static_cast<size_t>(vertex)] != normal) vertex = nextOfPoint[static_cast<size_t>(vertex)];
      if (vertex < 0) {
        vertex = static_cast<int>(out.positions.size());
        nextOfPoint.push_back(firstOfPoint[static_cast<size_t>(point)]);
        normalOf.push_back(normal);
        firstOfPoint[static_cast<size_t>(point)] = vertex;
        out.positions.push_back(ToFloat(fragment.positions[static_cast<size_t>(point)] - fragment.centroid));
        if (withNormals) out.normals.push_back(ToFloat(fragment.normals[static_cast<size_t>(normal)]));
      }
      out.indices.push_back(static_cast<uint32_t>(vertex));
    }
  }
  return out;
}

// Accessor bounds per component, as glTF asks for positions.
std::pair<Float3, Float3> Bounds(const std::vector<Float3>& values) {
  Float3 low, high;
  low.fill(std::numeric_limits<float>::max());
  high.fill(-std::numeric_limits<float>::max());
  for (const Float3& v : values) {
    for (size_t j = 0; j < 3; ++j) {
      low[j] = std::min(low[j], v[j]);
      high[j] = std::max(high[j], v[j]);
    }
  }
  return {low, high};
}

// The per-fragment members of the JSON, written by hand: nlohmann's documents
// cost tens of microseconds per fragment on the thread that writes the file.
struct JsonText {
  std::string text;
  JsonText& Raw(std::string_view s) {
    text += s;
    return *this;
  }
  // The shortest text that reads back as the same float: the file's values
  // are floats, and no double made from one is printed.
  JsonText& Number(float value) {
    char digits[32];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    return *this;
  }
  JsonText& Number(size_t value) {
    char digits[24];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    return *this;
  }
  JsonText& Number(int value) { return Number(static_cast<size_t>(value)); }
  JsonText& Triple(const Float3& v) { return Raw("[").Number(v[0]).Raw(",").Number(v[1]).Raw(",").Number(v[2]).Raw("]"); }
  // Starts the next element of a list.
  JsonText& Next() { return text.empty() ? *this : Raw(","); }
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
  bool normals = false;
  bool shortIndices = false;
  Float3 positionMin, positionMax;
};

// Only the exterior carries normals: the interior is flat.
bool HasNormals(int material) { return material == 0; }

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
    const GlbPart part = JoinPart(fragment, source, HasNormals(material));
    auto [low, high] = Bounds(part.positions);
    facts.parts[static_cast<size_t>(material)] = PartFacts{part.positions.size(), part.indices.size(), !part.normals.empty(),
                                                           part.ShortIndices(), low, high};
  }
  return facts;
}

// The binary chunk's bytes of one fragment: per part positions, normals, indices.
std::string BinaryOf(const ShadedFragment& fragment) {
  std::string bytes;
  for (int material = 0; material < 2; ++material) {
    const ShadedPart& source = PartOf(fragment, material);
    if (source.triangles.empty()) continue;
    const GlbPart part = JoinPart(fragment, source, HasNormals(material));
    bytes.append(reinterpret_cast<const char*>(part.positions.data()), part.positions.size() * sizeof(Float3));
    bytes.append(reinterpret_cast<const char*>(part.normals.data()), part.normals.size() * sizeof(Float3));
    if (part.ShortIndices()) {
      for (const uint32_t index : part.indices) {
        const uint16_t value = static_cast<uint16_t>(index);
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
      }
    } else {
      bytes.append(reinterpret_cast<const char*>(part.indices.data()), part.indices.size() * sizeof(uint32_t));
    }
    bytes.append(PaddedTo4(part.IndexBytes()) - part.IndexBytes(), '\0');
  }
  return bytes;
}

// The JSON text and the binary chunk's length.
std::pair<std::string, size_t> BuildJson(const ShadedFragments& fragments, int threads) {
  JsonText accessors, bufferViews, meshes, nodes;
  nlohmann::json rootChildren = nlohmann::json::array();
  size_t byteOffset = 0;
  int accessor = 0, mesh = 0;
  size_t k = 0;
  const auto view = [&](size_t length, int target) {
    bufferViews.Next().Raw("{\"buffer\":0,\"byteLength\":").Number(length).Raw(",\"byteOffset\":").Number(byteOffset);
    bufferViews.Raw(",\"target\":").Number(target).Raw("}");
    byteOffset += PaddedTo4(length);
  };
  fragments.Map<FragmentFacts>(threads, [](const ShadedFragment& fragment, size_t) { return FactsOf(fragment); },
                               [&](const FragmentFacts& fragment) {
    JsonText primitives;
    for (int material = 0; material < 2; ++material) {
      if (!fragment.parts[static_cast<size_t>(material)]) continue;
      const PartFacts& part = *fragment.parts[static_cast<size_t>(material)];
      const size_t vertexBytes = part.vertexCount * sizeof(Float3);
      const int position = accessor++;
      accessors.Next().Raw("{\"bufferView\":").Number(position).Raw(",\"componentType\":").Number(kFloat);
      accessors.Raw(",\"count\":").Number(part.vertexCount).Raw(",\"max\":").Triple(part.positionMax);
      accessors.Raw(",\"min\":").Triple(part.positionMin).Raw(",\"type\":\"VEC3\"}");
      view(vertexBytes, kArrayBuffer);
      const int normal = part.normals ? accessor++ : -1;
      if (part.normals) {
        accessors.Next().Raw("{\"bufferView\":").Number(normal).Raw(",\"componentType\":").Number(kFloat);
        accessors.Raw(",\"count\":").Number(part.vertexCount).Raw(",\"type\":\"VEC3\"}");
        view(vertexBytes, kArrayBuffer);
      }
      const int indices = accessor++;
      accessors.Next().Raw("{\"bufferView\":").Number(indices).Raw(",\"componentType\":");
      accessors.Number(part.shortIndices ? kUnsignedShort : kUnsignedInt).Raw(",\"count\":").Number(part.indexCount);
      accessors.Raw(",\"type\":\"SCALAR\"}");
      view(part.indexCount * (part.shortIndices ? 2 : 4), kElementArrayBuffer);
      primitives.Next().Raw("{\"attributes\":{");
      if (part.normals) primitives.Raw("\"NORMAL\":").Number(normal).Raw(",");
      primitives.Raw("\"POSITION\":").Number(position).Raw("},\"indices\":").Number(indices);
      primitives.Raw(",\"material\":").Number(material).Raw(",\"mode\":4}");
    }
    const bool hasMesh = !primitives.text.empty();
    if (hasMesh) meshes.Next().Raw("{\"name\":\"").Raw(fragment.name).Raw("\",\"primitives\":[").Raw(primitives.text).Raw("]}");
    nodes.Next().Raw("{");
    if (hasMesh) nodes.Raw("\"mesh\":").Number(mesh++).Raw(",");
    nodes.Raw("\"name\":\"").Raw(fragment.name).Raw("\"");
    const Float3 translation = ToFloat(fragment.centroid);
    if (translation != Float3{0.0f, 0.0f, 0.0f}) {
      nodes.Raw(",\"translation\":").Triple(translation);
    }
    // Rigid-body data where engines look for an application's own values.
    if (fragment.physics) nodes.Raw(",\"extras\":").Raw(PhysicsJson<nlohmann::json>(*fragment.physics).dump());
    nodes.Raw("}");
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
