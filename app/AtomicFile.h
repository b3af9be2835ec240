// Whole-file writes that never leave a half-written file behind, and the
// buffered output the file writers stream into.
//
// The bytes of a regular file go to a temporary file beside the target (the
// target of a symbolic link, see OutputTarget.h; same directory, so the rename
// cannot cross file systems), which is flushed, closed and renamed over the
// target only when everything was written. On any failure, and on a signal
// that ends the process (SignalCleanup.h), the temporary is removed, an
// existing target is left as it was, and an AppError with kExitOutput names
// the target. A character device, a FIFO or standard output ("-") cannot be
// replaced and is written directly.
#pragma once

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/OutputTarget.h"

namespace app {

// Bytes collected in a fixed-size chunk that is handed to Drain whenever it
// fills, so a writer never holds more than one chunk of its file.
class BufferedOutput {
 public:
  BufferedOutput(const BufferedOutput&) = delete;
  BufferedOutput& operator=(const BufferedOutput&) = delete;

  void Append(const char* data, size_t size) {
    if (size > kChunkSize - used_) {
      Flush();
      if (size >= kChunkSize) {
        Drain(data, size);
        return;
      }
    }
    std::memcpy(chunk_ + used_, data, size);
    used_ += size;
  }
  void Append(std::string_view text) { Append(text.data(), text.size()); }
  // Binary fields in the host's byte order (little-endian, as the binary formats want).
  template <class T>
  void AppendBinary(T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    Append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void Append(char c) {
    if (used_ == kChunkSize) Flush();
    chunk_[used_++] = c;
  }
  // Room for at least size (at most kMaxReserve) bytes; Advance(n) keeps the first n written there.
  char* Reserve(size_t size) {
    if (size > kChunkSize - used_) Flush();
    return chunk_ + used_;
  }
  void Advance(size_t size) { used_ += size; }
  void Flush() {
    if (used_ == 0) return;
    const size_t size = used_;
    used_ = 0;
    Drain(chunk_, size);
  }

  static constexpr size_t kMaxReserve = 4096;

 protected:
  BufferedOutput();
  virtual ~BufferedOutput();
  virtual void Drain(const char* data, size_t size) = 0;

 private:
  static constexpr size_t kChunkSize = size_t{1} << 20;
  char* chunk_;
  size_t used_ = 0;
};

// Collects everything in a string (small files and tests).
class StringOutput final : public BufferedOutput {
 public:
  StringOutput() = default;
  ~StringOutput() override = default;
  // Flushes and hands over the bytes.
  std::string Take();

 private:
  void Drain(const char* data, size_t size) override { bytes_.append(data, size); }
  std::string bytes_;
};

// Streams into a temporary file beside target; Commit() makes it the target.
// Without a successful Commit() (an exception on the way) the temporary is
// removed and the target is untouched. Each chunk is sent on its way to disk
// as soon as it is written, so that Commit's flush has little left to wait for.
// A stream target is written as the bytes come and Commit() only closes it.
class AtomicFileOutput final : public BufferedOutput {
 public:
  explicit AtomicFileOutput(const std::filesystem::path& target);
  ~AtomicFileOutput() override;
  // Inside a PublishTogether scope the rename is left to the scope's Publish().
  void Commit();

 private:
  void Drain(const char* data, size_t size) override;
  [[noreturn]] void Abandon(const std::string& reason);
  void RemoveTemporary();

  OutputTarget target_;
  std::string temporary_;  // empty for a stream
  int cleanupSlot_ = -1;   // SignalCleanup slot of the temporary
  int fd_ = -1;
  size_t offset_ = 0;  // bytes written so far
};

// While one is alive, AtomicFileOutput commits made on this thread close their
// temporary files but leave the renames to Publish(), which makes all of them
// the targets in commit order (so an OBJ's material library appears with it,
// and a run's outputs appear only once every one of them was written).
// Destroyed without Publish(), it removes the temporaries and every target
// stays as it was. Scopes nest; a commit belongs to the innermost.
class PublishTogether {
 public:
  PublishTogether();
  ~PublishTogether();
  PublishTogether(const PublishTogether&) = delete;
  PublishTogether& operator=(const PublishTogether&) = delete;

  // Renames every pending file; on a failure the rest are removed and an
  // AppError (kExitOutput) names the file that failed.
  void Publish();

 private:
  friend class AtomicFileOutput;
  struct Pending {
    std::string temporary;
    std::filesystem::path target;     // the file renamed over
    std::filesystem::path requested;  // the name errors give
    int cleanupSlot = -1;
  };
  void Discard(size_t from);

  std::vector<Pending> pending_;
  PublishTogether* outer_;
};

void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// Fails with kExitOutput unless the directory exists or can be created.
void EnsureDirectory(const std::filesystem::path& directory);

}  // namespace app
