// Running the built klastor binary from the tests, the meshes and seeds they
// give it, and snapshots of a folder to show which files a run touched.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Fixtures.h"

namespace app_test {

struct RunResult {
  int code = -1;  // exit status, or -1 when the process did not exit normally
  std::string out;
  std::string err;
};

// Runs program in dir with the arguments, standard output and error captured
// in dir/.stdout and dir/.stderr (so not a terminal). $KLASTOR_MODULE is
// cleared unless environment sets it ("NAME=value" words put before the program).
RunResult RunProgram(const TempDir& dir, const std::string& program, const std::vector<std::string>& args,
                     const std::string& environment = "");

// RunProgram with the klastor binary of this build.
RunResult RunKlastor(const TempDir& dir, const std::vector<std::string>& args);

// Quoted for the shell.
std::string Quote(const std::string& arg);

// Box from lo to hi as OBJ text, outward-wound quads.
std::string BoxObj(const Vec3d& lo, const Vec3d& hi);

// Eight seeds near the octant centres of the box, off the symmetry planes so
// that no Delaunay degeneracy decides the result.
std::string OctantSeeds(const Vec3d& lo, const Vec3d& hi);

// Every entry under folder (relative name) with what it is: a regular file's
// bytes, a link's target, or the kind of special file. The captured .stdout
// and .stderr are left out.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder);

}  // namespace app_test
