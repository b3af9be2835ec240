// The seeds file: one point "x y z" per line.
//
// Blank lines are skipped and '#' starts a comment that runs to the end of the
// line. Numbers are read in the C locale; anything else on a line (a fourth
// number, a word, a non-finite value) is refused with the file name and the
// 1-based line number (kExitBadSeeds), as is a file without any point. A file
// with control bytes in it is refused as not text, and none of it is echoed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/Vec.h"

namespace app {

// Parses the text of a seeds file; fileName only labels the errors.
std::vector<Vec3d> ParseSeeds(const std::string& text, const std::string& fileName);

// Reads and parses a seeds file; a missing or unreadable file is kExitBadSeeds too.
std::vector<Vec3d> ReadSeedsFile(const std::filesystem::path& path);

// The text of a seeds file holding these points, with enough digits that
// reading it back gives the same doubles.
std::string FormatSeeds(const std::vector<Vec3d>& seeds, const std::string& headerComment);

}  // namespace app
