// Seeds file reading and writing.
#include "app/SeedsFile.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "app/ExitCodes.h"

namespace app {
namespace {

// Taking '\r' as a blank lets files with Windows line endings parse. '\n' is absent because lines
// are split before this is used on them.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string Trimmed(const std::string& s) {
  size_t begin = 0, end = s.size();
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

// Control bytes other than line breaks and blanks: no text file has them, and
// echoing them would garble the terminal.
bool IsBinaryByte(unsigned char c) { return (c < 0x20 && c != '\n' && !IsBlank(static_cast<char>(c))) || c == 0x7f; }

}  // namespace

std::vector<Vec3d> ParseSeeds(const std::string& text, const std::string& fileName) {
  // The whole text is checked first, comments included, so binary data is reported as such and not
  // as a bad number. Bytes from 0x80 up pass, which allows UTF-8 in comments.
  for (size_t at = 0; at < text.size(); ++at) {
    if (IsBinaryByte(static_cast<unsigned char>(text[at]))) {
      throw AppError(kExitBadSeeds, fileName + ": not a text file of 'x y z' lines (binary data at byte " +
                                        std::to_string(at + 1) + ")");
    }
  }
  std::vector<Vec3d> seeds;
  std::istringstream lines(text);
  std::string line;
  int lineNumber = 0;
  while (std::getline(lines, line)) {
    // Counted before blank and comment lines are skipped, so messages give the line number an
    // editor shows.
    ++lineNumber;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    const std::string content = Trimmed(line);
    if (content.empty()) continue;
    const std::string where = fileName + ":" + std::to_string(lineNumber) + ": ";

    double values[3];
    int count = 0;
    const char* cursor = content.data();
    const char* const end = content.data() + content.size();
    while (cursor < end) {
      while (cursor < end && IsBlank(*cursor)) ++cursor;
      if (cursor == end) break;
      // Checked before parsing, because a fourth number would be written past the end of values.
      if (count == 3) throw AppError(kExitBadSeeds, where + "expected three numbers 'x y z', found more: '" + content + "'");
      // from_chars does not take a leading '+'; accept it as users write it.
      const char* numberStart = (*cursor == '+' && cursor + 1 < end && *(cursor + 1) != '-') ? cursor + 1 : cursor;
      const auto [next, error] = std::from_chars(numberStart, end, values[count]);
      // The number must end at a blank or the line's end: "1,2" stops at the comma and is refused.
      // A value out of a double's range, such as 1e999, is also reported here.
      if (error != std::errc() || (next < end && !IsBlank(*next))) {
        const char* tokenEnd = cursor;
        while (tokenEnd < end && !IsBlank(*tokenEnd)) ++tokenEnd;
        throw AppError(kExitBadSeeds, where + "'" + std::string(cursor, tokenEnd) + "' is not a number");
      }
      // from_chars accepts "inf" and "nan", so they have to be caught separately.
      if (!std::isfinite(values[count])) {
        throw AppError(kExitBadSeeds, where + "coordinate '" + std::string(cursor, next) + "' is not finite");
      }
      ++count;
      cursor = next;
    }
    if (count != 3) {
      throw AppError(kExitBadSeeds, where + "expected three numbers 'x y z', found " + std::to_string(count) + ": '" +
                                        content + "'");
    }
    seeds.push_back({values[0], values[1], values[2]});
  }
  if (seeds.empty()) throw AppError(kExitBadSeeds, fileName + ": no seed points in the file");
  return seeds;
}

std::vector<Vec3d> ReadSeedsFile(const std::filesystem::path& path) {
  const std::string fileName = path.string();
  // Passing an error code keeps the file system checks from throwing their own exceptions; a path
  // that cannot be examined is reported as missing.
  std::error_code error;
  if (!std::filesystem::exists(path, error)) throw AppError(kExitBadSeeds, fileName + ": no such seeds file");
  if (std::filesystem::is_directory(path, error)) throw AppError(kExitBadSeeds, fileName + ": is a directory");
  // Binary mode keeps byte positions in error messages equal to those in the file.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw AppError(kExitBadSeeds, fileName + ": cannot be opened for reading");
  std::ostringstream text;
  text << in.rdbuf();
  return ParseSeeds(text.str(), fileName);
}

// Output can be read back by ParseSeeds if there is at least one seed and all coordinates are
// finite. The header must be a single line, since a second one would lack the '#' and be read as
// coordinates.
std::string FormatSeeds(const std::vector<Vec3d>& seeds, const std::string& headerComment) {
  std::string out = "# " + headerComment + "\n";
  char buffer[128];
  for (const Vec3d& s : seeds) {
    // Shortest text that reads back to the same double.
    for (int axis = 0; axis < 3; ++axis) {
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, s[axis]);
      // to_chars writes no terminating zero, so the end pointer sets the length.
      out.append(buffer, result.ptr);
      out += axis < 2 ? ' ' : '\n';
    }
  }
  return out;
}

}  // namespace app
