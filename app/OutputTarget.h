// Where an output path really leads, found before anything is written to it.
//
// "-" is standard output. A symbolic link is followed to its final target (a
// dangling link to the file it would create), so the file written is the
// target and the link stays a link. A character device or a FIFO is a stream:
// written directly, never through a temporary file, and never replaced. A
// directory, block device or socket cannot be an output file.
#pragma once

#include <filesystem>

namespace app {

enum class OutputKind {
  kFile,            // a regular file, existing or not: temporary file and rename
  kStream,          // a character device or FIFO: opened and written in place
  kStandardOutput,  // "-"
};

struct OutputTarget {
  std::filesystem::path requested;  // as given; errors name it
  std::filesystem::path path;       // the file written: links followed (empty for standard output)
  OutputKind kind = OutputKind::kFile;
};

// True for the name "-".
bool IsStandardOutputName(const std::filesystem::path& path);

// Resolves requested as described above. Fails with kExitOutput for a
// directory, a link loop or a link that cannot be read, and with kExitUsage
// for a block device or socket (writing one is never what a mesh tool means).
OutputTarget ResolveOutputTarget(const std::filesystem::path& requested);

}  // namespace app
