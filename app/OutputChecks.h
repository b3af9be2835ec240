// Checks on a run's output paths, made before the slow part runs.
//
// Every output must be writable where it leads (OutputTarget.h), and no output
// may be an input of the run or another output of it: the same path once links
// are followed, or the same file under another name (same device and inode).
// An input is never replaced and two outputs never overwrite each other. Only
// a character device may take several outputs (writing /dev/null twice is
// harmless); a FIFO or standard output takes one. A --split folder holds the
// fragment files WriteFragments names; a folder that already holds anything is
// refused unless overwriting was asked for, and then only an earlier run's
// fragment files are removed, never anything else.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/OutputTarget.h"

namespace app {

// A path with the words that name its role in an error ("the input", "the report (--report)").
struct RolePath {
  std::string role;
  std::filesystem::path path;
};

// Fails with kExitUsage, one line naming both roles, when an output is an input
// or another output, or when an input lies in splitFolder under a fragment
// file's name; nothing is written. splitFolder is empty without --split.
void CheckOutputsAreDistinct(const std::vector<RolePath>& inputs, const std::vector<RolePath>& outputs,
                             const std::filesystem::path& splitFolder = {});

// Fails with kExitOutput unless a file can be created where target leads (for
// a regular file: a temporary is created in its directory and removed again);
// kExitUsage for a block device or socket. Returns where it leads.
OutputTarget CheckOutputWritable(const std::filesystem::path& target);

// Fails with kExitOutput when folder is not a directory or cannot take files,
// or when its nearest existing ancestor cannot take a new directory; with
// kExitUsage when it holds anything and overwrite is false.
void CheckSplitFolder(const std::filesystem::path& folder, bool overwrite);

// The material library WriteFragments writes beside an OBJ file: x.obj gets x.mtl.
std::filesystem::path MaterialLibraryOf(const std::filesystem::path& obj);

// True for the names of a --split run's files: "fragment_<k>.<obj|glb|ply|stl>",
// the hulls "fragment_<k>_hull.<ext>" and the shared "fragments.mtl".
bool IsFragmentFileName(const std::string& name);

// Removes the files of folder named as fragment files (links themselves, not
// their targets); everything else stays. Fails with kExitOutput naming a file
// that could not be removed.
void RemoveEarlierFragmentFiles(const std::filesystem::path& folder);

}  // namespace app
