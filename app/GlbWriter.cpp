// Binary glTF through Assimp's exporter, with one fix to its layout: Assimp
// writes every node transform as a "matrix", while engines that place physics
// bodies read the pivot from "translation". Nodes whose matrix is a pure
// translation are rewritten to carry it as "translation". The container is the
// standard one: a 12-byte header, a JSON chunk padded with spaces to 4 bytes,
// then the binary chunk.
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>

#include "app/AssimpExport.h"
#include "app/ExitCodes.h"
#include "app/Writers.h"

namespace app {
namespace {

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
    bool pureTranslation = m.size() == 16 && m[15].get<double>() == 1.0;
    for (int i = 0; i < 12 && pureTranslation; ++i) pureTranslation = m[static_cast<size_t>(i)].get<double>() == kIdentity[i];
    if (!pureTranslation) continue;
    node["translation"] = {m[12], m[13], m[14]};
    node.erase("matrix");
  }
}

}  // namespace

std::string EncodeGlb(const std::vector<ShadedFragment>& fragments) {
  const std::string glb = ExportWithAssimp(fragments, "glb2", true);
  constexpr uint32_t kJsonChunk = 0x4E4F534A;
  if (glb.size() < 20 || glb.compare(0, 4, "glTF") != 0 || ReadWord(glb, 16) != kJsonChunk) {
    throw AppError(kExitInternal, "cannot encode glb: unexpected container from the exporter");
  }
  const uint32_t jsonLength = ReadWord(glb, 12);
  nlohmann::json document = nlohmann::json::parse(glb.substr(20, jsonLength));
  MatricesToTranslations(document);
  std::string json = document.dump();
  while (json.size() % 4 != 0) json += ' ';
  const std::string rest = glb.substr(20 + jsonLength);  // the binary chunk, header included

  std::string out = "glTF";
  AppendWord(out, 2);
  AppendWord(out, static_cast<uint32_t>(12 + 8 + json.size() + rest.size()));
  AppendWord(out, static_cast<uint32_t>(json.size()));
  AppendWord(out, kJsonChunk);
  out += json;
  out += rest;
  return out;
}

}  // namespace app
