// Small meshes and a temporary directory shared by the tool's tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/MeshModel.h"

namespace app_test {

// Axis-aligned box from lo to hi, 8 points, 12 outward-wound triangles.
app::TriangleMesh MakeBox(const Vec3d& lo, const Vec3d& hi);

// The box [0,2]x[0,1]x[0,1] cut at x = 1 into two closed fragments, the cut
// faces flagged as caps; seed indices 0 and 1.
std::vector<app::Fragment> MakeTwoHalves();

// The demo rock cut flat by the planes z = 0.3 and x = 0.5 (points beyond
// them moved onto them towards the centre), scaled and moved: a closed fragment with two planar
// caps, the triangles lying in a plane flagged as caps.
app::Fragment MakeCutRock(int subdivisions, double scale, const Vec3d& offset);

// A fresh directory under the system's temporary directory, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void WriteText(const std::filesystem::path& path, const std::string& text);

// A mesh as OBJ text, coordinates as the shortest text that reads back exactly.
std::string ObjText(const app::TriangleMesh& mesh);

std::string ReadBytes(const std::filesystem::path& path);

// The file's bytes parsed as JSON.
nlohmann::json ReadJson(const std::filesystem::path& path);

// The JSON chunk of a GLB file's bytes (its length at byte 12, its text from 20).
nlohmann::json GlbJson(const std::string& glb);

}  // namespace app_test
