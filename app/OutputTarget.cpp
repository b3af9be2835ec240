// Following links and classifying output paths.
#include "app/OutputTarget.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "app/ExitCodes.h"

namespace app {
namespace {

// More links in a row than this is a loop (the kernel's own limit).
constexpr int kMaxLinkDepth = 40;

// Names the path as the user gave it, even when the failure lies several links further on.
[[noreturn]] void Fail(ExitCode code, const std::filesystem::path& requested, const std::string& what) {
  throw AppError(code, requested.string() + ": cannot write: " + what);
}

}  // namespace

// Compares the exact spelling, so "./-" still means a file named "-".
bool IsStandardOutputName(const std::filesystem::path& path) { return path.native() == "-"; }

OutputTarget ResolveOutputTarget(const std::filesystem::path& requested) {
  OutputTarget target;
  target.requested = requested;
  if (IsStandardOutputName(requested)) {
    target.kind = OutputKind::kStandardOutput;
    return target;
  }
  std::filesystem::path path = requested;
  struct stat info;
  for (int depth = 0;; ++depth) {
    // lstat reports on the link itself, which lets the loop follow one link at a time and keep the
    // path where a dangling chain ends.
    if (lstat(path.c_str(), &info) != 0) {
      // A missing parent directory gives ENOENT too, so a returned target may lie in a directory
      // that does not exist; CheckOutputWritable tests for that.
      if (errno == ENOENT) {
        // A new file, possibly at the end of a dangling link.
        target.path = path;
        return target;
      }
      Fail(kExitOutput, requested, std::strerror(errno));
    }
    if (!S_ISLNK(info.st_mode)) break;
    // Forty links may be followed; a forty-first fails.
    if (depth == kMaxLinkDepth) Fail(kExitOutput, requested, "too many levels of symbolic links");
    std::error_code error;
    const std::filesystem::path link = std::filesystem::read_symlink(path, error);
    if (error) Fail(kExitOutput, requested, "cannot read the symbolic link: " + error.message());
    // A relative link counts from its own directory: out/latest pointing to run1/a.obj leads to
    // out/run1/a.obj.
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  target.path = path;
  // info still describes path here, and kind keeps its default, kFile.
  if (S_ISREG(info.st_mode)) return target;
  if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) {
    target.kind = OutputKind::kStream;
    return target;
  }
  if (S_ISDIR(info.st_mode)) Fail(kExitOutput, requested, "is a directory");
  Fail(kExitUsage, requested,
       std::string(S_ISBLK(info.st_mode) ? "is a block device" : "is a socket or other special file") +
           "; outputs are regular files, character devices, FIFOs or - (standard output)");
}

}  // namespace app
