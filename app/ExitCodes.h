// Exit codes of the klastor tool and the error that carries one to main().
//
// Every failure the tool can foresee ends the process with one line on standard
// error that names the file concerned and one of these codes; the codes are part
// of the command-line contract (scripts test them) and never change meaning.
#pragma once

#include <stdexcept>
#include <string>

namespace app {

enum ExitCode : int {
  kExitOk = 0,
  kExitInternal = 1,        // the host evaluation failed in a way no input explains
  kExitUsage = 2,           // bad command line (unknown option, bad value, conflicting options, clobbering outputs)
  kExitInputUnreadable = 3, // the input mesh file is missing or cannot be read
  kExitInputFormat = 4,     // unknown format, or a file its reader rejects as malformed
  kExitInvalidMesh = 5,     // no triangles, non-finite coordinates, face indices out of range
  kExitOpenMesh = 6,        // the sampler was given a mesh that is not closed
  kExitBadSeeds = 7,        // the seeds file is missing, unreadable, empty or has a bad line
  kExitOutput = 8,          // an output path cannot be written
  kExitModule = 9,          // the plug-in module cannot be loaded
};

// The text for the --help footer: one line per code.
const char* ExitCodeTable();

// A foreseen failure: the one line to show (already naming the file) and the code.
class AppError : public std::runtime_error {
 public:
  AppError(ExitCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
  ExitCode code() const { return code_; }

 private:
  ExitCode code_;
};

}  // namespace app
