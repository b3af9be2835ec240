// Shared fixtures of the tool's tests.
#include "Fixtures.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace app_test {

app::TriangleMesh MakeBox(const Vec3d& lo, const Vec3d& hi) {
  app::TriangleMesh box;
  for (int i = 0; i < 8; ++i) box.points.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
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

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "klastor-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace app_test
