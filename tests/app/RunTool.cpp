// Running the tool and looking at what it left.
#include "RunTool.h"

#include <cstdlib>
#include <sstream>
#include <sys/wait.h>

namespace app_test {

// Runs a program through the shell in a temporary folder and hands back its exit code and captured
// streams, and makes the box and seed texts given to it as input. Quote protects the folder,
// program and arguments in that command, while the environment words go in unquoted so that
// several can be passed at once. Each run leaves two capture files in its folder, which Snapshot
// passes over when it lists the contents.
std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped one
  // and reopens: it's becomes 'it'\''s'.
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

RunResult RunProgram(const TempDir& dir, const std::string& program, const std::vector<std::string>& args,
                     const std::string& environment) {
  // The variable is removed before the caller's words are applied, so a KLASTOR_MODULE=... among
  // them still takes effect.
  std::string command = "cd " + Quote(dir.path().string()) + " && env -u KLASTOR_MODULE " + environment + " " +
                        Quote(program);
  for (const std::string& arg : args) command += " " + Quote(arg);
  command += " > .stdout 2> .stderr";
  const int status = std::system(command.c_str());
  RunResult result;
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadBytes(dir / ".stdout");
  result.err = ReadBytes(dir / ".stderr");
  return result;
}

RunResult RunKlastor(const TempDir& dir, const std::vector<std::string>& args) {
  return RunProgram(dir, KLASTOR_BINARY, args);
}

std::string BoxObj(const Vec3d& lo, const Vec3d& hi) {
  std::ostringstream obj;
  obj.precision(17);
  for (int i = 0; i < 8; ++i) {
    // The bits of i choose the corner: i = 5 (binary 101) takes hi.x, lo.y, hi.z and is vertex 6,
    // as OBJ counts from 1.
    obj << "v " << (i & 1 ? hi.x : lo.x) << ' ' << (i & 2 ? hi.y : lo.y) << ' ' << (i & 4 ? hi.z : lo.z) << '\n';
  }
  obj << "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
  return obj.str();
}

std::string OctantSeeds(const Vec3d& lo, const Vec3d& hi) {
  std::ostringstream seeds;
  seeds.precision(17);
  seeds << "# octants\n";
  const double jitter[8][3] = {{.26, .24, .27}, {.73, .27, .22}, {.23, .76, .25}, {.77, .72, .26},
                               {.24, .26, .78}, {.74, .23, .75}, {.27, .74, .73}, {.76, .77, .74}};
  for (const auto& j : jitter) {
    seeds << lo.x + j[0] * (hi.x - lo.x) << ' ' << lo.y + j[1] * (hi.y - lo.y) << ' ' << lo.z + j[2] * (hi.z - lo.z)
          << '\n';
  }
  return seeds.str();
}

std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // Lexically: relative() would follow the links being looked at.
    const std::string name = entry.path().lexically_relative(folder).string();
    if (name == ".stdout" || name == ".stderr") continue;
    // symlink_status does not follow links, so a link is reported as one even when its target is
    // missing.
    const auto status = entry.symlink_status();
    if (std::filesystem::is_symlink(status)) {
      entries[name] = "link to " + std::filesystem::read_symlink(entry.path()).string();
    } else if (std::filesystem::is_regular_file(status)) {
      entries[name] = "file: " + ReadBytes(entry.path());
    } else if (std::filesystem::is_directory(status)) {
      entries[name] = "folder";
    } else if (std::filesystem::is_character_file(status)) {
      entries[name] = "character device";
    } else if (std::filesystem::is_fifo(status)) {
      entries[name] = "fifo";
    } else {
      entries[name] = "special file";
    }
  }
  return entries;
}

}  // namespace app_test
