// Whole-file writes that never leave a half-written file behind.
//
// The bytes go to a temporary file beside the target (same directory, so the
// rename cannot cross file systems), which is flushed, closed and renamed over
// the target only when everything was written. On any failure the temporary is
// removed, an existing target is left as it was, and an AppError with
// kExitOutput names the target.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace app {

void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// Fails with kExitOutput unless the directory exists or can be created.
void EnsureDirectory(const std::filesystem::path& directory);

}  // namespace app
