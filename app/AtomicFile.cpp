// Temporary-file-and-rename writes.
#include "app/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/ExitCodes.h"

namespace app {
namespace {

[[noreturn]] void Fail(const std::filesystem::path& target, const std::string& what) {
  throw AppError(kExitOutput, target.string() + ": cannot write: " + what);
}

}  // namespace

void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
  std::error_code error;
  if (std::filesystem::is_directory(target, error)) Fail(target, "is a directory");
  const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  if (!std::filesystem::is_directory(directory, error)) Fail(target, "directory " + directory.string() + " does not exist");

  std::string temporary = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(temporary.data());
  if (fd < 0) Fail(target, std::strerror(errno));
  // mkstemp creates the file readable by the owner only; give it the usual mode.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);

  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string reason = std::strerror(errno);
      ::close(fd);
      std::remove(temporary.c_str());
      Fail(target, reason);
    }
    written += static_cast<size_t>(n);
  }
  const bool synced = ::fsync(fd) == 0;
  const std::string syncError = synced ? "" : std::strerror(errno);
  if (::close(fd) != 0 || !synced) {
    const std::string reason = synced ? std::strerror(errno) : syncError;
    std::remove(temporary.c_str());
    Fail(target, reason);
  }
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    std::remove(temporary.c_str());
    Fail(target, reason);
  }
}

void EnsureDirectory(const std::filesystem::path& directory) {
  std::error_code error;
  if (std::filesystem::is_directory(directory, error)) return;
  if (std::filesystem::exists(directory, error)) {
    throw AppError(kExitOutput, directory.string() + ": cannot write: exists and is not a directory");
  }
  std::filesystem::create_directories(directory, error);
  if (error) throw AppError(kExitOutput, directory.string() + ": cannot create directory: " + error.message());
}

}  // namespace app
