// Buffered output, and temporary-file-and-rename writes.
#include "app/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/ExitCodes.h"
#include "app/SignalCleanup.h"

namespace app {
namespace {

// Gives the output errors of this file one form, the target's name followed by the reason, with
// kExitOutput as the exit code.
[[noreturn]] void Fail(const std::filesystem::path& target, const std::string& what) {
  throw AppError(kExitOutput, target.string() + ": cannot write: " + what);
}

// The innermost PublishTogether of this thread, or null.
thread_local PublishTogether* t_publishScope = nullptr;

// Renames temporary over target and forgets its signal cleanup; on a failure
// removes the temporary and returns why.
std::string RenameIntoPlace(const std::string& temporary, const std::filesystem::path& target, int cleanupSlot) {
  std::string problem;
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    // The reason is taken before the remove below, which may change errno.
    problem = std::strerror(errno);
    std::remove(temporary.c_str());
  }
  // The slot is released on both outcomes, since the temporary name is gone either way, and only
  // afterwards, so that a signal during the rename still finds it registered.
  ForgetRemoveOnSignal(cleanupSlot);
  return problem;
}

}  // namespace

BufferedOutput::BufferedOutput() : chunk_(new char[kChunkSize]) {}

// Does not flush: the derived object with its Drain is already destroyed here. Bytes still in the
// chunk are lost unless Flush, Take or Commit ran before.
BufferedOutput::~BufferedOutput() { delete[] chunk_; }

std::string StringOutput::Take() {
  Flush();
  return std::move(bytes_);
}

AtomicFileOutput::AtomicFileOutput(const std::filesystem::path& target) : target_(ResolveOutputTarget(target)) {
  if (target_.kind == OutputKind::kStandardOutput) {
    std::fflush(stdout);  // lines printed before must come first
    fd_ = STDOUT_FILENO;
    return;
  }
  if (target_.kind == OutputKind::kStream) {
    // Opening a FIFO can wait for its reader and be interrupted by a signal, hence the retry.
    // There is no O_CREAT, so a stream that has vanished is an error and does not turn into a
    // regular file.
    do {
      fd_ = ::open(target_.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) Fail(target, std::strerror(errno));
    return;
  }
  const std::filesystem::path& file = target_.path;
  const std::filesystem::path directory = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  std::error_code error;
  if (!std::filesystem::is_directory(directory, error)) Fail(target, "directory " + directory.string() + " does not exist");

  // For out/rock.glb the pattern is out/.rock.glb.XXXXXX. mkstemp replaces the six X in place, so
  // temporary_ then holds the real name.
  temporary_ = (directory / ("." + file.filename().string() + ".XXXXXX")).string();
  fd_ = mkstemp(temporary_.data());
  if (fd_ < 0) Fail(target, std::strerror(errno));
  cleanupSlot_ = RemoveOnSignal(temporary_);
  // mkstemp creates the file readable by the owner only; give it the usual mode.
  const mode_t mask = umask(0);
  // The mask can only be read by setting it, so the old value is put back at once. A mask of 022
  // gives the file mode 0644.
  umask(mask);
  fchmod(fd_, 0666 & ~mask);
}

AtomicFileOutput::~AtomicFileOutput() {
  // A negative fd_ means that Commit or Abandon has taken over the cleanup; otherwise the output
  // was given up and its temporary goes.
  if (fd_ < 0) return;
  if (fd_ != STDOUT_FILENO) ::close(fd_);
  RemoveTemporary();
}

void AtomicFileOutput::RemoveTemporary() {
  if (temporary_.empty()) return;
  std::remove(temporary_.c_str());
  ForgetRemoveOnSignal(cleanupSlot_);
  cleanupSlot_ = -1;
}

void AtomicFileOutput::Abandon(const std::string& reason) {
  if (fd_ >= 0 && fd_ != STDOUT_FILENO) ::close(fd_);
  // Keeps the destructor, which runs while the exception from Fail unwinds, from closing the
  // descriptor a second time.
  fd_ = -1;
  RemoveTemporary();
  Fail(target_.requested, reason);
}

void AtomicFileOutput::Drain(const char* data, size_t size) {
  size_t written = 0;
  while (written < size) {
    // write may take fewer bytes than asked: if it accepts 600000 of 1048576, the next round sends
    // the remaining 448576.
    const ssize_t n = ::write(fd_, data + written, size - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      Abandon(std::strerror(errno));
    }
    written += static_cast<size_t>(n);
  }
  // Starts the disk writes of these bytes now, while the rest of the file is
  // produced. Only a hint: a failure shows in Commit's fsync.
  if (!temporary_.empty()) {
    // offset_ must still be the start of this block here, so it is advanced only afterwards.
    sync_file_range(fd_, static_cast<off_t>(offset_), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
  }
  offset_ += size;
}

void AtomicFileOutput::Commit() {
  Flush();
  const int fd = fd_;
  // Cleared before anything below can throw, so the destructor leaves the descriptor alone.
  fd_ = -1;
  if (temporary_.empty()) {
    // A stream: nothing to sync or rename; standard output stays open.
    if (fd != STDOUT_FILENO && ::close(fd) != 0) Fail(target_.requested, std::strerror(errno));
    return;
  }
  const bool synced = ::fsync(fd) == 0;
  const std::string syncError = synced ? "" : std::strerror(errno);
  // close stands first in the condition so that it also runs after a failed fsync, whose saved
  // error is then the one reported.
  if (::close(fd) != 0 || !synced) {
    const std::string reason = synced ? std::strerror(errno) : syncError;
    RemoveTemporary();
    Fail(target_.requested, reason);
  }
  // From here the temporary belongs to the publishing scope or to RenameIntoPlace, no longer to
  // this object.
  const std::string temporary = std::move(temporary_);
  const int cleanupSlot = cleanupSlot_;
  temporary_.clear();
  cleanupSlot_ = -1;
  if (t_publishScope) {
    t_publishScope->pending_.push_back({temporary, target_.path, target_.requested, cleanupSlot});
  } else if (const std::string problem = RenameIntoPlace(temporary, target_.path, cleanupSlot); !problem.empty()) {
    Fail(target_.requested, problem);
  }
}

PublishTogether::PublishTogether() : outer_(t_publishScope) { t_publishScope = this; }

PublishTogether::~PublishTogether() {
  t_publishScope = outer_;
  // After a successful Publish the list is empty and this does nothing.
  Discard(0);
}

void PublishTogether::Discard(size_t from) {
  for (size_t k = from; k < pending_.size(); ++k) {
    std::remove(pending_[k].temporary.c_str());
    ForgetRemoveOnSignal(pending_[k].cleanupSlot);
  }
  pending_.resize(std::min(from, pending_.size()));
}

void PublishTogether::Publish() {
  for (size_t k = 0; k < pending_.size(); ++k) {
    const Pending& file = pending_[k];
    if (const std::string problem = RenameIntoPlace(file.temporary, file.target, file.cleanupSlot); !problem.empty()) {
      // file refers into pending_, which is emptied before Fail needs the name, so the name is
      // copied.
      const std::filesystem::path requested = file.requested;
      Discard(k + 1);
      pending_.clear();
      Fail(requested, problem);
    }
  }
  pending_.clear();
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
