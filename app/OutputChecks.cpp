// Output identity, writability and the --split folder.
#include "app/OutputChecks.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "app/ExitCodes.h"

namespace app {
namespace {

// What a path stands for when paths are compared: an existing file by device
// and inode (so hard links and links compare equal), a file yet to be created
// by the absolute, normalized path it would get.
struct FileIdentity {
  // Decides what SameFile compares: when true, device and inode are set and path is empty; when
  // false, only path is set, unless the identity is standard output.
  bool exists = false;
  bool characterDevice = false;
  bool standardOutput = false;  // "-" when standard output is no regular file
  dev_t device = 0;
  ino_t inode = 0;
  std::filesystem::path path;
};

// Shared by the fstat and stat branches of IdentityOf, so a redirected standard output and the
// same file given by name compare equal.
FileIdentity IdentityOfStat(const struct stat& info) {
  FileIdentity identity;
  identity.exists = true;
  identity.characterDevice = S_ISCHR(info.st_mode);
  identity.device = info.st_dev;
  identity.inode = info.st_ino;
  return identity;
}

// Tries three answers in order: standard output, an existing file through stat, and last the path
// a new file would get. It creates nothing and lets no AppError from link resolution out.
FileIdentity IdentityOf(const std::filesystem::path& path) {
  struct stat info;
  if (IsStandardOutputName(path)) {
    // Standard output sent to a file ("> r.json") is that file.
    if (fstat(STDOUT_FILENO, &info) == 0 && S_ISREG(info.st_mode)) return IdentityOfStat(info);
    // Neither exists nor path is set here, so SameFile has to test standardOutput before it looks
    // at them.
    FileIdentity identity;
    identity.standardOutput = true;
    return identity;
  }
  // stat follows links, so a link and its target yield one inode. A dangling link fails here and
  // goes on to the path branch, as does any other stat failure.
  if (stat(path.c_str(), &info) == 0) return IdentityOfStat(info);
  FileIdentity identity;
  std::filesystem::path leadsTo = path;
  try {
    leadsTo = ResolveOutputTarget(path).path;  // the end of a dangling link
  } catch (const AppError&) {
    // A link loop or the like: compared by its own name; the write reports it.
  }
  // Resolves the part of the path that exists and normalizes the rest, so "out/../a.obj" and
  // "a.obj" come out equal when out is a plain directory.
  std::error_code error;
  identity.path = std::filesystem::weakly_canonical(std::filesystem::absolute(leadsTo, error), error);
  // Fallback by spelling alone: dots are folded, but links in the parent directories are not
  // followed.
  if (error) identity.path = std::filesystem::absolute(leadsTo).lexically_normal();
  return identity;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  if (a.standardOutput || b.standardOutput) return a.standardOutput && b.standardOutput;
  // One side has an inode and the other only a path, so there is nothing to compare: a file that
  // exists is never the same as one yet to be created.
  if (a.exists != b.exists) return false;
  if (a.exists) return a.device == b.device && a.inode == b.inode;
  return a.path == b.path;
}

// The second path leads the message. With "the input" at a.obj, "the report" at b.obj and "would
// replace", it reads "b.obj: the report would replace the input 'a.obj'; nothing was written". The
// first path is left out when both are spelled alike.
[[noreturn]] void Clash(const RolePath& first, const RolePath& second, const std::string& how) {
  throw AppError(kExitUsage, second.path.string() + ": " + second.role + " " + how + " " + first.role +
                                 (first.path == second.path ? "" : " '" + first.path.string() + "'") +
                                 "; nothing was written");
}

// mkstemp in directory, removed at once: the one sure test that a file can be created there.
std::string TryCreateFileIn(const std::filesystem::path& directory) {
  // mkstemp writes the name it chose over the X's, so the buffer must be mutable, and afterwards
  // it holds the name to unlink.
  std::string probe = (directory / ".klastor-write-check.XXXXXX").string();
  const int fd = mkstemp(probe.data());
  // errno is read before another call can change it. Callers take an empty string as success.
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  ::unlink(probe.c_str());
  return {};
}

}  // namespace

// Compares each output with every input, then with the outputs before it, and last looks for files
// that lie in the split folder. Inputs are not compared with each other, so the same input may be
// given twice.
void CheckOutputsAreDistinct(const std::vector<RolePath>& inputs, const std::vector<RolePath>& outputs,
                             const std::filesystem::path& splitFolder) {
  std::vector<FileIdentity> inputIds, outputIds;
  for (const RolePath& input : inputs) inputIds.push_back(IdentityOf(input.path));
  for (size_t k = 0; k < outputs.size(); ++k) {
    const FileIdentity id = IdentityOf(outputs[k].path);
    for (size_t i = 0; i < inputs.size(); ++i) {
      if (SameFile(inputIds[i], id)) Clash(inputs[i], outputs[k], "would replace");
    }
    // outputIds holds exactly the k earlier outputs at this point, so each pair is tested once and
    // no output meets itself.
    for (size_t j = 0; j < k; ++j) {
      // Two outputs to /dev/null pass. Two to one FIFO clash, and so do two "-", because
      // characterDevice is never set for a standard output that is no regular file.
      if (SameFile(outputIds[j], id) && !(id.characterDevice && outputIds[j].characterDevice)) {
        Clash(outputs[j], outputs[k], "is the same file as");
      }
    }
    outputIds.push_back(id);
  }
  if (splitFolder.empty()) return;
  const FileIdentity folder = IdentityOf(splitFolder);
  const auto check = [&](const RolePath& file, const char* how) {
    const std::filesystem::path name = file.path.filename();
    if (IsStandardOutputName(file.path) || !IsFragmentFileName(name.string())) return;
    // A bare "fragment_0.obj" has no parent path and lies in the current directory.
    const std::filesystem::path parent = file.path.has_parent_path() ? file.path.parent_path() : ".";
    // Folders are compared by identity, so one reached through a link still matches. Only files
    // directly in the folder count, not those in its subfolders.
    if (SameFile(IdentityOf(parent), folder)) {
      // For an input out/fragment_3.obj with --split out, both paths are spelled alike, so the
      // message names the file once.
      Clash({"a fragment file of --split", splitFolder / name}, file, how);
    }
  };
  for (const RolePath& input : inputs) check(input, "would be replaced by");
  for (const RolePath& output : outputs) check(output, "is the same file as");
}

// ResolveOutputTarget has already thrown for directories, link loops and block devices. What is
// left is checked by kind, and the resolved target is returned so that the caller need not follow
// the links again.
OutputTarget CheckOutputWritable(const std::filesystem::path& target) {
  const OutputTarget resolved = ResolveOutputTarget(target);
  const auto fail = [&](const std::string& what) {
    throw AppError(kExitOutput, target.string() + ": cannot write: " + what);
  };
  switch (resolved.kind) {
    case OutputKind::kStandardOutput: return resolved;
    case OutputKind::kStream:
      // access asks without opening the stream: opening a FIFO for writing would wait for a
      // reader.
      if (access(resolved.path.c_str(), W_OK) != 0) fail(std::strerror(errno));
      return resolved;
    case OutputKind::kFile: break;
  }
  // The directory is tested, not the file's own permissions, because a regular file is written as
  // a temporary and renamed into place.
  const std::filesystem::path directory = resolved.path.has_parent_path() ? resolved.path.parent_path() : ".";
  std::error_code error;
  if (!std::filesystem::is_directory(directory, error)) fail("directory " + directory.string() + " does not exist");
  if (const std::string problem = TryCreateFileIn(directory); !problem.empty()) {
    fail("cannot create a file in " + directory.string() + ": " + problem);
  }
  return resolved;
}

void CheckSplitFolder(const std::filesystem::path& folder, bool overwrite) {
  const auto fail = [&](ExitCode code, const std::string& what) { throw AppError(code, folder.string() + ": " + what); };
  std::error_code error;
  if (std::filesystem::exists(folder, error)) {
    if (!std::filesystem::is_directory(folder, error)) fail(kExitOutput, "cannot write: exists and is not a directory");
    // is_empty returns false when it fails, so without overwrite a folder that cannot be read is
    // refused as well.
    if (!std::filesystem::is_empty(folder, error) && !overwrite) {
      fail(kExitUsage, "the --split folder is not empty; give --overwrite to replace an earlier run's fragment "
                       "files (nothing else is removed), or another folder");
    }
    if (const std::string problem = TryCreateFileIn(folder); !problem.empty()) {
      fail(kExitOutput, "cannot write: cannot create a file in it: " + problem);
    }
    return;
  }
  // The folder is created when the fragments are written: its nearest existing ancestor must take it.
  std::filesystem::path ancestor = std::filesystem::absolute(folder, error).lexically_normal();
  while (ancestor.has_relative_path() && !std::filesystem::exists(ancestor, error)) ancestor = ancestor.parent_path();
  // The loop above stops at the first path that exists, at the latest at the root. For out/a/b
  // with only out present it stops at out, which fails here if it is a file.
  if (!std::filesystem::is_directory(ancestor, error)) {
    fail(kExitOutput, "cannot create directory: " + ancestor.string() + " is not a directory");
  }
  if (access(ancestor.c_str(), W_OK) != 0) {
    fail(kExitOutput, "cannot create directory in " + ancestor.string() + ": " + std::strerror(errno));
  }
}

std::filesystem::path MaterialLibraryOf(const std::filesystem::path& obj) {
  return std::filesystem::path(obj).replace_extension(".mtl");
}

// RemoveEarlierFragmentFiles deletes by this test, so loosening it widens what gets deleted. In
// "fragment_12_hull.obj" the digits run from 9 to 11, "_hull" moves at to 16, and ".obj" remains.
bool IsFragmentFileName(const std::string& name) {
  if (name == "fragments.mtl") return true;
  const std::string prefix = "fragment_";
  if (name.rfind(prefix, 0) != 0) return false;
  size_t at = prefix.size();
  const size_t digits = at;
  while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
  // At least one digit is required: "fragment_.obj" is not a fragment file.
  if (at == digits) return false;
  // Convex hulls of the fragments (--hulls) are named after them.
  if (name.compare(at, 5, "_hull") == 0) at += 5;
  // The whole rest of the name must be a known extension, so "fragment_1.obj.bak" and
  // "fragment_1_old.obj" are left alone.
  const std::string extension = name.substr(at);
  return extension == ".obj" || extension == ".glb" || extension == ".ply" || extension == ".stl";
}

// Lists first and deletes afterwards, so the directory does not change under the iterator and a
// failed listing removes nothing. Subfolders are not entered.
void RemoveEarlierFragmentFiles(const std::filesystem::path& folder) {
  std::error_code error;
  std::vector<std::filesystem::path> earlier;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    // Taken without following links, so a link counts as a link whatever it points to, while a
    // real directory named like a fragment file is skipped.
    const auto status = entry.symlink_status(error);
    if (IsFragmentFileName(entry.path().filename().string()) &&
        (std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status))) {
      earlier.push_back(entry.path());
    }
  }
  if (error) throw AppError(kExitOutput, folder.string() + ": cannot list the folder: " + error.message());
  for (const std::filesystem::path& file : earlier) {
    // remove returns false without an error when the file is already gone, which is accepted.
    if (!std::filesystem::remove(file, error) && error) {
      throw AppError(kExitOutput, file.string() + ": cannot remove an earlier fragment file: " + error.message());
    }
  }
}

}  // namespace app
