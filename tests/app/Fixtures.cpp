// Shared fixtures of the tool's tests.
#include "Fixtures.h"

#include "app/DemoMesh.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace app_test {

app::TriangleMesh MakeBox(const Vec3d& lo, const Vec3d& hi) {
  app::TriangleMesh box;
  // The bits of the index choose the corner: bit 0 for x, bit 1 for y, bit 2 for z, so point 5 is
  // (hi.x, lo.y, hi.z).
  for (int i = 0; i < 8; ++i) box.points.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
  // Two triangles per face in the order -z, +z, -y, +y, -x, +x. MakeTwoHalves flags its caps by
  // these positions, so the order must stay.
  box.triangles = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                   {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  return box;
}

std::vector<app::Fragment> MakeTwoHalves() {
  std::vector<app::Fragment> halves(2);
  for (int k = 0; k < 2; ++k) {
    halves[k].seedIndex = k;
    halves[k].mesh = MakeBox({static_cast<double>(k), 0, 0}, {static_cast<double>(k + 1), 1, 1});
    halves[k].capFlags.assign(12, 0);
  }
  // The left half's +x face (triangles 10, 11) and the right half's -x face (8, 9) are the cut.
  halves[0].capFlags[10] = halves[0].capFlags[11] = 1;
  halves[1].capFlags[8] = halves[1].capFlags[9] = 1;
  return halves;
}

app::Fragment MakeCutRock(int subdivisions, double scale, const Vec3d& offset) {
  app::Fragment fragment;
  fragment.mesh = app::MakeRockMesh(subdivisions);
  // Along each point's ray from the centre, as far as the nearer plane: the
  // rock is star-shaped about it, so the flattened faces neither fold nor meet.
  for (Vec3d& p : fragment.mesh.points) {
    // The factor that brings the point back to each plane: (0.8, 0, 0.6) gives 0.5 and 0.625, and
    // the smaller one moves it to (0.4, 0, 0.3).
    const double toTop = p.z > 0.3 ? 0.3 / p.z : 1.0, toSide = p.x > 0.5 ? 0.5 / p.x : 1.0;
    if (toTop >= 1.0 && toSide >= 1.0) continue;
    p = p * std::min(toTop, toSide);
    // Set outright because the product may miss the plane by a rounding error, and the cap test
    // below compares exactly.
    if (toTop < toSide) p.z = 0.3;
    else p.x = 0.5;
  }
  for (const auto& t : fragment.mesh.triangles) {
    bool onTop = true, onSide = true;
    for (const int c : t) {
      onTop = onTop && fragment.mesh.points[static_cast<size_t>(c)].z == 0.3;
      onSide = onSide && fragment.mesh.points[static_cast<size_t>(c)].x == 0.5;
    }
    // All three corners must lie in the same plane; a triangle with corners split between the two
    // is no cap.
    fragment.capFlags.push_back(onTop || onSide ? 1 : 0);
  }
  // Has to come last, as the planes are given in unscaled coordinates.
  for (Vec3d& p : fragment.mesh.points) p = p * scale + offset;
  return fragment;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "klastor-test-XXXXXX").string();
  // mkdtemp writes the final name into the pattern itself, hence the mutable string.
  if (!mkdtemp(pattern.data())) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string ObjText(const app::TriangleMesh& mesh) {
  std::string text;
  char number[32];
  for (const Vec3d& p : mesh.points) {
    text += "v";
    for (const double value : {p.x, p.y, p.z}) {
      text += ' ';
      // to_chars adds no terminating zero, so the text ends at the returned pointer.
      text.append(number, std::to_chars(number, number + sizeof number, value).ptr);
    }
    text += '\n';
  }
  for (const auto& t : mesh.triangles) {
    // OBJ counts vertices from 1.
    text += "f " + std::to_string(t[0] + 1) + " " + std::to_string(t[1] + 1) + " " + std::to_string(t[2] + 1) + "\n";
  }
  return text;
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

nlohmann::json ReadJson(const std::filesystem::path& path) { return nlohmann::json::parse(ReadBytes(path)); }

nlohmann::json GlbJson(const std::string& glb) {
  uint32_t length = 0;
  // Copied bytewise, since the string's data need not be aligned for a 32-bit read.
  std::memcpy(&length, glb.data() + 12, sizeof length);
  return nlohmann::json::parse(glb.substr(20, length));
}

}  // namespace app_test
