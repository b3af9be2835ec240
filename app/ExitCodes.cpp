// The exit-code table shown by --help.
#include "app/ExitCodes.h"

namespace app {

// Returns one string literal, joined from adjacent pieces, so the caller must not free it. The
// numbers are typed by hand rather than taken from the ExitCode enum, so a change to either must
// be repeated in the other.
const char* ExitCodeTable() {
  return "Exit codes:\n"
         "  0  success\n"
         "  1  internal failure of the host evaluation\n"
         "  2  bad command line, or an output that is an input or another output (nothing written)\n"
         "  3  input mesh file missing or unreadable\n"
         "  4  unknown input format, or a malformed file\n"
         "  5  invalid mesh: no triangles, non-finite coordinates, face indices out of range\n"
         "  6  mesh not closed (the sampler needs a closed mesh; give --seeds instead)\n"
         "  7  bad seeds file (missing, unreadable, empty, or a bad line)\n"
         "  8  an output path cannot be written\n"
         "  9  the plug-in module cannot be loaded\n";
}

}  // namespace app
