// Buffered output, and temporary-file-and-rename writes.
#include "app/AtomicFile.h"

#include <cerrno>
#include <cstdio>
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

BufferedOutput::BufferedOutput() : chunk_(new char[kChunkSize]) {}

BufferedOutput::~BufferedOutput() { delete[] chunk_; }

std::string StringOutput::Take() {
  Flush();
  return std::move(bytes_);
}

AtomicFileOutput::AtomicFileOutput(const std::filesystem::path& target) : target_(target) {
  std::error_code error;
  if (std::filesystem::is_directory(target, error)) Fail(target, "is a directory");
  const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  if (!std::filesystem::is_directory(directory, error)) Fail(target, "directory " + directory.string() + " does not exist");

  temporary_ = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
  fd_ = mkstemp(temporary_.data());
  if (fd_ < 0) Fail(target, std::strerror(errno));
  // mkstemp creates the file readable by the owner only; give it the usual mode.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd_, 0666 & ~mask);
}

AtomicFileOutput::~AtomicFileOutput() {
  if (fd_ < 0) return;
  ::close(fd_);
  std::remove(temporary_.c_str());
}

void AtomicFileOutput::Abandon(const std::string& reason) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  std::remove(temporary_.c_str());
  Fail(target_, reason);
}

void AtomicFileOutput::Drain(const char* data, size_t size) {
  size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd_, data + written, size - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      Abandon(std::strerror(errno));
    }
    written += static_cast<size_t>(n);
  }
  // Starts the disk writes of these bytes now, while the rest of the file is
  // produced. Only a hint: a failure shows in Commit's fsync.
  sync_file_range(fd_, static_cast<off_t>(offset_), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
  offset_ += size;
}

void AtomicFileOutput::Commit() {
  Flush();
  const bool synced = ::fsync(fd_) == 0;
  const std::string syncError = synced ? "" : std::strerror(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 || !synced) {
    const std::string reason = synced ? std::strerror(errno) : syncError;
    std::remove(temporary_.c_str());
    Fail(target_, reason);
  }
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    std::remove(temporary_.c_str());
    Fail(target_, reason);
  }
}

void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
  AtomicFileOutput out(target);
  out.Append(bytes);
  out.Commit();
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
