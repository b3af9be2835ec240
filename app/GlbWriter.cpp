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
// With the input's surface attributes, the exterior is one primitive per run
// of one input material and every vertex also has its UV (TEXCOORD_0, V
// flipped to glTF's top-left origin), a vertex per distinct (point, normal,
// UV); the caps carry their planar UVs. The materials are the input's (diffuse
// colour, and the diffuse map as an embedded image: the input's own bytes, or
// the file the input names) and "interior"; images lie at the start of the
// binary chunk.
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
#include <fstream>
#include <iterator>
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
using Float2 = std::array<float, 2>;

Float3 ToFloat(const Vec3d& v) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }

// A part as the file holds it: its vertices and their indices.
struct GlbPart {
  std::vector<Float3> positions;
  std::vector<Float3> normals;  // one per position, or none
  std::vector<Float2> uvs;      // one per position, or none
  std::vector<uint32_t> indices;

  bool ShortIndices() const { return positions.size() <= 0xFFFF; }
  size_t IndexBytes() const { return indices.size() * (ShortIndices() ? 2 : 4); }
};

size_t PaddedTo4(size_t bytes) { return (bytes + 3) / 4 * 4; }

// One primitive: the triangles [begin, end) of a part under one material.
struct PartRun {
  const ShadedPart* part = nullptr;
  size_t begin = 0;
  size_t end = 0;
  int material = 0;  // index into the file's materials
  bool normals = false;
  bool uvs = false;
};

// The material of the cut faces with surface attributes: the input's own
// "interior" (the tool's fragments, fractured again) or one after the input's.
int InteriorMaterial(const attributes::SurfaceAttributes& surface) {
  for (size_t m = 0; m < surface.materials.size(); ++m) {
    if (surface.materials[m].name == "interior") return static_cast<int>(m);
  }
  return static_cast<int>(surface.materials.size());
}

// The primitives of a fragment: exterior and interior, or with surface
// attributes the exterior's runs of one input material and the interior.
std::vector<PartRun> RunsOf(const ShadedFragment& fragment, const attributes::SurfaceAttributes* surface) {
  std::vector<PartRun> runs;
  const ShadedPart& exterior = fragment.exterior;
  const ShadedPart& interior = fragment.interior;
  if (!surface) {
    if (!exterior.triangles.empty()) runs.push_back({&exterior, 0, exterior.triangles.size(), 0, true, false});
    if (!interior.triangles.empty()) runs.push_back({&interior, 0, interior.triangles.size(), 1, false, false});
    return runs;
  }
  const int interiorMaterial = InteriorMaterial(*surface);
  const int materialCount = static_cast<int>(surface->materials.size());
  for (size_t begin = 0; begin < exterior.triangles.size();) {
    const int32_t material = exterior.materials.empty() ? -1 : exterior.materials[begin];
    size_t end = begin + 1;
    while (end < exterior.triangles.size() && !exterior.materials.empty() && exterior.materials[end] == material) ++end;
    const bool known = material >= 0 && material < materialCount;
    runs.push_back({&exterior, begin, end, known ? material : interiorMaterial, true, !exterior.cornerUvs.empty()});
    begin = end;
  }
  if (!interior.triangles.empty()) {
    runs.push_back({&interior, 0, interior.triangles.size(), interiorMaterial, false, !interior.cornerUvs.empty()});
  }
  return runs;
}

GlbPart JoinPart(const ShadedFragment& fragment, const PartRun& run) {
  // The vertices of a point are few (one per normal and UV around it): a chain
  // per point, searched for the corner's normal and UV.
  const ShadedPart& part = *run.part;
  std::vector<int> firstOfPoint(fragment.positions.size(), -1);
  std::vector<int> nextOfPoint;
  std::vector<std::pair<int, int>> attributesOf;
  GlbPart out;
  out.indices.reserve((run.end - run.begin) * 3);
  for (size_t t = run.begin; t < run.end; ++t) {
    for (int c = 0; c < 3; ++c) {
      const int point = part.triangles[t][c], normal = run.normals ? part.cornerNormals[t][c] : -1;
      const int uv = run.uvs ? part.cornerUvs[t][c] : -1;
      int vertex = firstOfPoint[static_cast<size_t>(point)];
      while (vertex >= 0 && attributesOf[static_cast<size_t>(vertex)] != std::pair{normal, uv}) {
        vertex = nextOfPoint[static_cast<size_t>(vertex)];
      }
      if (vertex < 0) {
        vertex = static_cast<int>(out.positions.size());
        nextOfPoint.push_back(firstOfPoint[static_cast<size_t>(point)]);
        attributesOf.push_back({normal, uv});
        firstOfPoint[static_cast<size_t>(point)] = vertex;
        out.positions.push_back(ToFloat(fragment.positions[static_cast<size_t>(point)] - fragment.centroid));
        if (run.normals) out.normals.push_back(ToFloat(fragment.normals[static_cast<size_t>(normal)]));
        if (run.uvs) {
          const attributes::Uv& at = fragment.uvs[static_cast<size_t>(uv)];
          out.uvs.push_back({static_cast<float>(at.u), static_cast<float>(1.0 - at.v)});
        }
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

nlohmann::json Material(const std::string& name, double r, double g, double b) {
  return {{"name", name},
          {"pbrMetallicRoughness",
           {{"baseColorFactor", nlohmann::json::array({r, g, b, 1.0})}, {"metallicFactor", 0.0}}}};
}

// A material's diffuse map as image bytes: the input's own, or the named
// file's; none when the type is unknown or the file cannot be read.
std::string ImageBytes(const attributes::SurfaceMaterial& material) {
  if (material.imageMimeType.empty()) return {};
  if (!material.embeddedImage.empty()) return material.embeddedImage;
  if (material.texturePath.empty()) return {};
  std::ifstream in(material.texturePath, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the JSON says of one part, worked out beside the shading.
struct PartFacts {
  size_t vertexCount = 0;
  size_t indexCount = 0;
  bool normals = false;
  bool uvs = false;
  bool shortIndices = false;
  int material = 0;
  Float3 positionMin, positionMax;
};

struct FragmentFacts {
  std::string name;
  Vec3d centroid;
  std::vector<PartFacts> parts;  // one per primitive, empty parts left out
  std::optional<post::MassProperties> physics;
};

FragmentFacts FactsOf(const ShadedFragment& fragment, const attributes::SurfaceAttributes* surface) {
  FragmentFacts facts{fragment.name, fragment.centroid, {}, fragment.physics};
  for (const PartRun& run : RunsOf(fragment, surface)) {
    const GlbPart part = JoinPart(fragment, run);
    auto [low, high] = Bounds(part.positions);
    facts.parts.push_back(PartFacts{part.positions.size(), part.indices.size(), !part.normals.empty(), !part.uvs.empty(),
                                    part.ShortIndices(), run.material, low, high});
  }
  return facts;
}

// The binary chunk's bytes of one fragment: per part positions, normals, UVs, indices.
std::string BinaryOf(const ShadedFragment& fragment, const attributes::SurfaceAttributes* surface) {
  std::string bytes;
  for (const PartRun& run : RunsOf(fragment, surface)) {
    const GlbPart part = JoinPart(fragment, run);
    bytes.append(reinterpret_cast<const char*>(part.positions.data()), part.positions.size() * sizeof(Float3));
    bytes.append(reinterpret_cast<const char*>(part.normals.data()), part.normals.size() * sizeof(Float3));
    bytes.append(reinterpret_cast<const char*>(part.uvs.data()), part.uvs.size() * sizeof(Float2));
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

// The images of the input's materials, in material order, one per material that has one.
struct Images {
  std::vector<std::string> bytes;
  std::vector<std::string> mimeTypes;
  std::vector<int> ofMaterial;  // per material, its image or -1
};

Images ImagesOf(const attributes::SurfaceAttributes* surface) {
  Images images;
  if (!surface) return images;
  for (const attributes::SurfaceMaterial& material : surface->materials) {
    std::string bytes = ImageBytes(material);
    images.ofMaterial.push_back(bytes.empty() ? -1 : static_cast<int>(images.bytes.size()));
    if (bytes.empty()) continue;
    images.bytes.push_back(std::move(bytes));
    images.mimeTypes.push_back(material.imageMimeType);
  }
  return images;
}

// The JSON text and the binary chunk's length.
std::pair<std::string, size_t> BuildJson(const ShadedFragments& fragments, const Images& images, int threads) {
  JsonText accessors, bufferViews, meshes, nodes;
  nlohmann::json rootChildren = nlohmann::json::array();
  size_t byteOffset = 0;
  int accessor = 0, mesh = 0;
  size_t k = 0;
  const auto view = [&](size_t length, int target) {
    bufferViews.Next().Raw("{\"buffer\":0,\"byteLength\":").Number(length).Raw(",\"byteOffset\":").Number(byteOffset);
    if (target != 0) bufferViews.Raw(",\"target\":").Number(target);
    bufferViews.Raw("}");
    byteOffset += PaddedTo4(length);
  };
  // Images first, each in a view of its own; the accessors' views follow.
  nlohmann::json imageList = nlohmann::json::array(), textureList = nlohmann::json::array();
  for (size_t i = 0; i < images.bytes.size(); ++i) {
    imageList.push_back({{"bufferView", i}, {"mimeType", images.mimeTypes[i]}});
    textureList.push_back({{"source", i}});
    view(images.bytes[i].size(), 0);
  }
  const int firstAccessorView = static_cast<int>(images.bytes.size());
  const attributes::SurfaceAttributes* surface = fragments.surface();
  fragments.Map<FragmentFacts>(threads, [surface](const ShadedFragment& fragment, size_t) { return FactsOf(fragment, surface); },
                               [&](const FragmentFacts& fragment) {
    JsonText primitives;
    for (const PartFacts& part : fragment.parts) {
      const size_t vertexBytes = part.vertexCount * sizeof(Float3);
      const int position = accessor++;
      accessors.Next().Raw("{\"bufferView\":").Number(firstAccessorView + position).Raw(",\"componentType\":").Number(kFloat);
      accessors.Raw(",\"count\":").Number(part.vertexCount).Raw(",\"max\":").Triple(part.positionMax);
      accessors.Raw(",\"min\":").Triple(part.positionMin).Raw(",\"type\":\"VEC3\"}");
      view(vertexBytes, kArrayBuffer);
      const int normal = part.normals ? accessor++ : -1;
      if (part.normals) {
        accessors.Next().Raw("{\"bufferView\":").Number(firstAccessorView + normal).Raw(",\"componentType\":").Number(kFloat);
        accessors.Raw(",\"count\":").Number(part.vertexCount).Raw(",\"type\":\"VEC3\"}");
        view(vertexBytes, kArrayBuffer);
      }
      const int uv = part.uvs ? accessor++ : -1;
      if (part.uvs) {
        accessors.Next().Raw("{\"bufferView\":").Number(firstAccessorView + uv).Raw(",\"componentType\":").Number(kFloat);
        accessors.Raw(",\"count\":").Number(part.vertexCount).Raw(",\"type\":\"VEC2\"}");
        view(part.vertexCount * sizeof(Float2), kArrayBuffer);
      }
      const int indices = accessor++;
      accessors.Next().Raw("{\"bufferView\":").Number(firstAccessorView + indices).Raw(",\"componentType\":");
      accessors.Number(part.shortIndices ? kUnsignedShort : kUnsignedInt).Raw(",\"count\":").Number(part.indexCount);
      accessors.Raw(",\"type\":\"SCALAR\"}");
      view(part.indexCount * (part.shortIndices ? 2 : 4), kElementArrayBuffer);
      primitives.Next().Raw("{\"attributes\":{");
      if (part.normals) primitives.Raw("\"NORMAL\":").Number(normal).Raw(",");
      primitives.Raw("\"POSITION\":").Number(position);
      if (part.uvs) primitives.Raw(",\"TEXCOORD_0\":").Number(uv);
      primitives.Raw("},\"indices\":").Number(indices);
      primitives.Raw(",\"material\":").Number(part.material).Raw(",\"mode\":4}");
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
  // The default colours as floats, as the file always gave them.
  const auto single = [](float f) { return double{f}; };
  nlohmann::json materials = nlohmann::json::array();
  if (surface) {
    for (size_t m = 0; m < surface->materials.size(); ++m) {
      const attributes::SurfaceMaterial& material = surface->materials[m];
      nlohmann::json entry = Material(material.name, material.diffuse[0], material.diffuse[1], material.diffuse[2]);
      if (images.ofMaterial[m] >= 0) entry["pbrMetallicRoughness"]["baseColorTexture"] = {{"index", images.ofMaterial[m]}};
      materials.push_back(std::move(entry));
    }
  } else {
    materials.push_back(Material("exterior", single(0.78f), single(0.76f), single(0.72f)));
  }
  if (!surface || InteriorMaterial(*surface) == static_cast<int>(surface->materials.size())) {
    materials.push_back(Material("interior", single(0.85f), single(0.42f), single(0.28f)));
  }
  const nlohmann::json scenes = nlohmann::json::array({{{"nodes", nlohmann::json::array({0})}}});
  const auto member = [](const char* name, const std::string& elements) {
    return elements.empty() ? std::string() : "\"" + std::string(name) + "\":[" + elements + "],";
  };
  std::string json = "{" + member("accessors", accessors.text) + "\"asset\":" + asset.dump() + "," +
                     member("bufferViews", bufferViews.text) + "\"buffers\":" + buffers.dump() + "," +
                     (imageList.empty() ? "" : "\"images\":" + imageList.dump() + ",") +
                     "\"materials\":" + materials.dump() + "," + member("meshes", meshes.text) + "\"nodes\":[" +
                     root.dump() + (nodes.text.empty() ? "" : ",") + nodes.text + "],\"scene\":0,\"scenes\":" +
                     scenes.dump() + (textureList.empty() ? "" : ",\"textures\":" + textureList.dump()) + "}";
  while (json.size() % 4 != 0) json += ' ';
  return {std::move(json), byteOffset};
}

}  // namespace

void WriteGlb(BufferedOutput& out, const ShadedFragments& fragments, int threads) {
  const Images images = ImagesOf(fragments.surface());
  const auto [json, binaryLength] = BuildJson(fragments, images, threads);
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
  for (const std::string& image : images.bytes) {
    out.Append(image);
    out.Append(std::string(PaddedTo4(image.size()) - image.size(), '\0'));
  }
  const attributes::SurfaceAttributes* surface = fragments.surface();
  fragments.Map<std::string>(threads, [surface](const ShadedFragment& fragment, size_t) { return BinaryOf(fragment, surface); },
                             [&](const std::string& bytes) { out.Append(bytes); });
}

}  // namespace app
