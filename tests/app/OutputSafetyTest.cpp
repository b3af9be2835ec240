// What the tool may write: never its input or one output over another, through
// links to their targets, straight into character devices, FIFOs and standard
// output, a --split folder only as asked, and nothing half-written when it is
// stopped by a signal. Every device node and FIFO is made in the test's own
// temporary folder; no run here may write anywhere else.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Fixtures.h"
#include "RunTool.h"
#include "app/ExitCodes.h"

namespace {

using app_test::ReadBytes;
using app_test::RunKlastor;
using app_test::RunResult;
using app_test::Snapshot;
using app_test::TempDir;
using app_test::WriteText;

// Runs the klastor binary in a temporary folder and judges it by its exit code, messages, output
// bytes and what the folder holds afterwards. Tests of the bytes first get a reference from a
// plain run in a second folder, then send the same result through a link, standard output or a
// FIFO. A FIFO needs its FifoReader running before the tool starts. The signal test uses
// StartKlastor instead of RunKlastor, because it needs the process id while the tool is still
// writing.
class OutputSafety : public ::testing::Test {
 protected:
  // googletest builds a new fixture for each test, so each gets its own folder with these two
  // files. The octant seeds give runs that use them a known result of eight fragments.
  void SetUp() override {
    WriteText(dir / "box.obj", app_test::BoxObj({-1, -1, -1}, {1, 1, 1}));
    WriteText(dir / "seeds.txt", app_test::OctantSeeds({-1, -1, -1}, {1, 1, 1}));
  }
  // The bytes a plain run writes into a regular file of that name: what every
  // other kind of output must receive (an OBJ names its material library after itself).
  std::string ReferenceBytes(const std::string& name) {
    // A separate folder keeps the reference run's files, such as a material library, out of dir,
    // whose contents the tests compare exactly.
    TempDir other;
    WriteText(other / "box.obj", ReadBytes(dir / "box.obj"));
    WriteText(other / "seeds.txt", ReadBytes(dir / "seeds.txt"));
    const RunResult run = RunKlastor(other, {"fracture", "box.obj", "--seeds", "seeds.txt", "-o", name, "-q"});
    EXPECT_EQ(run.code, 0) << run.err;
    return ReadBytes(other / name);
  }
  TempDir dir;
};

// A character device that discards what it is given (the null device's
// numbers), made here; false when this system does not let the test make one.
bool MakeNullDevice(const std::filesystem::path& path) {
  // Making a device node usually needs privileges, so failure is an ordinary answer and the caller
  // skips its test.
  if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return false;
  const int fd = open(path.c_str(), O_WRONLY);  // a "nodev" mount refuses the open
  if (fd < 0) {
    unlink(path.c_str());
    return false;
  }
  close(fd);
  return true;
}

// Reads a FIFO to its end on a thread of its own, so that the tool's open and writes go through.
class FifoReader {
 public:
  // Opening a FIFO for reading blocks until a writer opens it, hence the thread. Join must be
  // called before this object is destroyed, since destroying a std::thread that is still joinable
  // ends the process.
  explicit FifoReader(const std::filesystem::path& fifo)
      : fifo_(fifo), thread_([this] { bytes_ = ReadBytes(fifo_); }) {}
  // Call once the writer has ended. A reader still waiting for a writer (the
  // tool failed before it opened the FIFO) is let go with nothing.
  std::string Join() {
    // With O_NONBLOCK this open fails at once if nobody has the FIFO open for reading. If the
    // reader is still waiting, opening and closing lets it go on and meet the end of the file.
    const int fd = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    // The other thread writes bytes_, so it may be read only after the join.
    thread_.join();
    return bytes_;
  }

 private:
  std::filesystem::path fifo_;
  std::string bytes_;
  // Must stay the last member: members are initialised in the order of their declaration, and the
  // thread uses fifo_ and bytes_ as soon as it starts.
  std::thread thread_;
};

TEST_F(OutputSafety, ClobberingOutputsAreRefusedWithOneLineAndEveryFileStaysAsItWas) {
  std::filesystem::create_symlink("box.obj", dir / "link-to-input.obj");
  // A hard link has no target to follow; only the device and inode numbers show that both names
  // are one file.
  std::filesystem::create_hard_link(dir / "box.obj", dir / "hard-link-to-input.obj");
  std::filesystem::create_directory(dir / "used");
  WriteText(dir / "used" / "fragment_0.obj", "an earlier fragment\n");
  WriteText(dir / "used" / "notes.txt", "keep\n");
  // A readable mesh under a name that --split may replace, used as the input of the case where
  // overwriting would remove the input.
  WriteText(dir / "used" / "fragment_9.obj", ReadBytes(dir / "box.obj"));
  WriteText(dir / "x.ply", "an earlier ply\n");
  // A socket is a special file no mesh can go to.
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (dir / "socket.obj").string();
  // sun_path is a short fixed array, so a long temporary path may not fit. Strictly less leaves
  // room for the terminating null, which the copy below includes.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);

  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  // Some rows reach one file by two names: a link, a hard link, ./used/../a.glb, or the .stdout
  // that standard output goes to. Others collide with a file that the command line implies without
  // naming it, such as x.mtl beside x.obj or x.hulls.glb beside x.glb.
  const Case cases[] = {
      {"output is the input", {"fracture", "box.obj", "-o", "box.obj"}, app::kExitUsage,
       "box.obj: the output (-o) would replace the input; nothing was written"},
      {"report is the input", {"fracture", "box.obj", "--report", "box.obj"}, app::kExitUsage,
       "box.obj: the report (--report) would replace the input"},
      {"preview is the input", {"fracture", "box.obj", "--preview", "box.obj"}, app::kExitUsage,
       "box.obj: the preview (--preview) would replace the input"},
      {"report is the output", {"fracture", "box.obj", "-o", "x.obj", "--report", "x.obj"}, app::kExitUsage,
       "x.obj: the report (--report) is the same file as the output (-o)"},
      {"preview is the output's material library", {"fracture", "box.obj", "-o", "x.obj", "--preview", "x.mtl"},
       app::kExitUsage, "x.mtl: the preview (--preview) is the same file as the material library of the output"},
      {"report is the seeds file", {"fracture", "box.obj", "--seeds", "seeds.txt", "--report", "seeds.txt"},
       app::kExitUsage, "seeds.txt: the report (--report) would replace the seeds file (--seeds)"},
      {"sampled seeds over the input", {"sample", "box.obj", "-o", "box.obj"}, app::kExitUsage,
       "box.obj: the seeds file (-o) would replace the input"},
      {"output is a link to the input", {"fracture", "box.obj", "-o", "link-to-input.obj"}, app::kExitUsage,
       "link-to-input.obj: the output (-o) would replace the input 'box.obj'"},
      {"output is a hard link of the input", {"fracture", "box.obj", "-o", "hard-link-to-input.obj"}, app::kExitUsage,
       "would replace the input"},
      {"same file by another spelling", {"fracture", "box.obj", "-o", "a.glb", "--report", "./used/../a.glb"},
       app::kExitUsage, "is the same file as the output (-o) 'a.glb'"},
      {"two outputs to standard output", {"fracture", "box.obj", "-o", "-", "--format", "stl", "--report", "-"},
       app::kExitUsage, "-: the report (--report) is the same file as the output (-o)"},
      {"standard output goes to the report's file", {"fracture", "box.obj", "-o", "-", "--format", "stl", "--report", ".stdout"},
       app::kExitUsage, ".stdout: the report (--report) is the same file as the output (-o) '-'"},
      {"OBJ to standard output", {"fracture", "box.obj", "-o", "-"}, app::kExitUsage,
       "-: OBJ is written with a material library beside it"},
      {"split to standard output", {"fracture", "box.obj", "--split", "-o", "-"}, app::kExitUsage,
       "-: --split writes a folder of files"},
      {"split into a used folder", {"fracture", "box.obj", "--split", "-o", "used"}, app::kExitUsage,
       "used: the --split folder is not empty; give --overwrite"},
      {"overwrite would remove the input", {"fracture", "used/fragment_9.obj", "--split", "-o", "used", "--overwrite"},
       app::kExitUsage, "used/fragment_9.obj: the input would be replaced by a fragment file of --split"},
      {"overwrite without split", {"fracture", "box.obj", "--overwrite"}, app::kExitUsage, "--overwrite requires --split"},
      {"extension against --format", {"fracture", "box.obj", "-o", "x.ply", "--format", "stl"}, app::kExitUsage,
       "x.ply: the name ends in .ply but --format is stl"},
      {"input extension as output", {"fracture", "box.obj", "-o", "x.off"}, app::kExitUsage,
       "x.off: OFF is not a supported output format"},
      {"socket", {"fracture", "box.obj", "-o", "socket.obj"}, app::kExitUsage, "socket.obj: cannot write: is a socket"},
      {"report is the hulls file", {"fracture", "box.obj", "-o", "x.glb", "--hulls", "--report", "x.hulls.glb"},
       app::kExitUsage, "x.hulls.glb: the report (--report) is the same file as the hulls file"},
      {"hulls beside a stream", {"fracture", "box.obj", "-o", "-", "--format", "stl", "--hulls"}, app::kExitUsage,
       "-: --hulls writes a file beside the output"},
  };
  // Taken once for the whole table: no run may change anything, so each row is compared with the
  // same state.
  const auto before = Snapshot(dir.path());
  for (const Case& c : cases) {
    const RunResult run = RunKlastor(dir, c.args);
    EXPECT_EQ(run.code, c.code) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
    EXPECT_EQ(Snapshot(dir.path()), before) << c.name << ": a file was written, changed or removed";
  }
  close(sock);
}

TEST_F(OutputSafety, LinksAreWrittenThroughToTheirTargets) {
  const std::string reference = ReferenceBytes("x.glb");
  std::filesystem::create_directory(dir / "real");
  WriteText(dir / "real" / "old.glb", "old\n");
  std::filesystem::create_symlink("real/old.glb", dir / "link.glb");
  std::filesystem::create_symlink("link.glb", dir / "link-to-link.glb");
  // The target does not exist yet but its folder does, so the run has to create real/new.glb and
  // leave the link as it is.
  std::filesystem::create_symlink("real/new.glb", dir / "dangling.glb");
  for (const char* name : {"link-to-link.glb", "dangling.glb"}) {
    const RunResult run = RunKlastor(dir, {"fracture", "box.obj", "--seeds", "seeds.txt", "-o", name, "-q"});
    ASSERT_EQ(run.code, 0) << name << ": " << run.err;
  }
  const auto after = Snapshot(dir.path());
  EXPECT_EQ(after.at("link.glb"), "link to real/old.glb");
  EXPECT_EQ(after.at("link-to-link.glb"), "link to link.glb");
  EXPECT_EQ(after.at("dangling.glb"), "link to real/new.glb");
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both binary files, as EXPECT_EQ
  // would.
  EXPECT_TRUE(ReadBytes(dir / "real" / "old.glb") == reference) << "the link's target was not written";
  EXPECT_TRUE(ReadBytes(dir / "real" / "new.glb") == reference) << "the dangling link's target was not written";
  EXPECT_EQ(after.size(), 8u) << "box.obj, seeds.txt, real, its two files and the three links; no temporaries";
}

TEST_F(OutputSafety, StandardOutputAndFifosGetTheFilesBytesWithNoTemporaryOrMaterialLibrary) {
  const std::string referenceStl = ReferenceBytes("x.stl");
  // Made under the FIFO's own name, because another name would put another material library into
  // the OBJ's text.
  const std::string referenceObj = ReferenceBytes("pipe.obj");

  // Standard output: the mesh alone on it, what the tool says on standard error.
  const RunResult piped = RunKlastor(dir, {"fracture", "box.obj", "--seeds", "seeds.txt", "-o", "-", "--format", "stl"});
  ASSERT_EQ(piped.code, 0) << piped.err;
  EXPECT_TRUE(piped.out == referenceStl) << "standard output differs from the file's bytes";
  // Without -q the tool prints a summary, which must not mix with the mesh's bytes; it gives the
  // output's name as "-".
  EXPECT_NE(piped.err.find("8 fragments from 8 seeds: -"), std::string::npos) << piped.err;
  const RunResult seeds = RunKlastor(dir, {"sample", "box.obj", "-n", "5", "-o", "-"});
  ASSERT_EQ(seeds.code, 0) << seeds.err;
  EXPECT_EQ(seeds.out.rfind("# ", 0), 0u) << seeds.out;
  EXPECT_NE(seeds.err.find("seed points: -"), std::string::npos) << seeds.err;

  // A FIFO gets the same bytes as a file; an OBJ goes without its material library.
  ASSERT_EQ(mkfifo((dir / "pipe.obj").c_str(), 0600), 0) << std::strerror(errno);
  // Has to start before the tool, whose open for writing would otherwise block with nobody
  // reading.
  FifoReader reader(dir / "pipe.obj");
  const RunResult fifo = RunKlastor(dir, {"fracture", "box.obj", "--seeds", "seeds.txt", "-o", "pipe.obj", "-q"});
  // Joined before the ASSERT on the exit code, which on failure would leave the test while the
  // thread is still joinable.
  EXPECT_TRUE(reader.Join() == referenceObj) << "the FIFO's bytes differ from the file's";
  ASSERT_EQ(fifo.code, 0) << fifo.err;

  // The whole map is compared, so a pipe.mtl or a leftover temporary would show up as an extra
  // entry.
  EXPECT_EQ(Snapshot(dir.path()), (std::map<std::string, std::string>{{"box.obj", "file: " + ReadBytes(dir / "box.obj")},
                                                                      {"seeds.txt", "file: " + ReadBytes(dir / "seeds.txt")},
                                                                      {"pipe.obj", "fifo"}}))
      << "something beside the FIFO was written";
}

TEST_F(OutputSafety, ACharacterDeviceTakesEveryOutputAndStaysADevice) {
  if (!MakeNullDevice(dir / "null")) {
    GTEST_SKIP() << "skipped: this system does not let the test make a character device in its folder";
  }
  // Discarding is the point of writing one, so several outputs may go there.
  const RunResult discarded = RunKlastor(
      dir, {"fracture", "box.obj", "--seeds", "seeds.txt", "-o", "null", "--report", "null", "--preview", "null", "-q"});
  // Two outputs under one regular file's name are refused with a usage error; here three share a
  // name and the run succeeds.
  EXPECT_EQ(discarded.code, 0) << discarded.err;
  EXPECT_EQ(Snapshot(dir.path()), (std::map<std::string, std::string>{{"box.obj", "file: " + ReadBytes(dir / "box.obj")},
                                                                      {"seeds.txt", "file: " + ReadBytes(dir / "seeds.txt")},
                                                                      {"null", "character device"}}))
      << "no temporary, no material library, and the device is still a device";
}

// Entries named fragment_ and a number go, even with a number beyond the new run's 0 to 7 or
// another extension such as .stl. fragment_x.obj and notes.txt do not fit that form and stay.
TEST_F(OutputSafety, OverwriteReplacesOnlyAnEarlierRunsFragmentFiles) {
  std::filesystem::create_directory(dir / "pieces");
  WriteText(dir / "pieces" / "notes.txt", "keep\n");
  WriteText(dir / "pieces" / "fragment_41.obj", "an earlier fragment\n");
  WriteText(dir / "pieces" / "fragment_x.obj", "not a fragment name\n");
  WriteText(dir / "kept.obj", "the target of an earlier fragment link\n");
  // Only the link itself may go: following it would change kept.obj, which lies outside the
  // folder.
  std::filesystem::create_symlink("../kept.obj", dir / "pieces" / "fragment_40.stl");
  const RunResult run =
      RunKlastor(dir, {"fracture", "box.obj", "--seeds", "seeds.txt", "--split", "-o", "pieces", "--overwrite", "-q"});
  ASSERT_EQ(run.code, 0) << run.err;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "pieces")) names.push_back(entry.path().filename());
  // directory_iterator promises no order. Once sorted, fragments.mtl comes after fragment_x.obj
  // because '_' sorts before 's'.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"fragment_0.obj", "fragment_1.obj", "fragment_2.obj", "fragment_3.obj",
                                             "fragment_4.obj", "fragment_5.obj", "fragment_6.obj", "fragment_7.obj",
                                             "fragment_x.obj", "fragments.mtl", "notes.txt"}));
  EXPECT_EQ(ReadBytes(dir / "pieces" / "notes.txt"), "keep\n");
  EXPECT_EQ(ReadBytes(dir / "kept.obj"), "the target of an earlier fragment link\n");
}

// A mesh fine enough that its fragments take a while to write: a UV sphere.
std::string FineSphereObj(int rings, int segments) {
  std::ostringstream obj;
  obj.precision(17);
  obj << "v 0 0 1\n";
  // Rings 1 to rings - 1 lie between the poles. Each pole is a single point, which avoids
  // triangles without area there.
  for (int r = 1; r < rings; ++r) {
    const double polar = M_PI * r / rings;
    for (int s = 0; s < segments; ++s) {
      const double azimuth = 2 * M_PI * s / segments;
      obj << "v " << std::sin(polar) * std::cos(azimuth) << ' ' << std::sin(polar) * std::sin(azimuth) << ' '
          << std::cos(polar) << '\n';
    }
  }
  obj << "v 0 0 -1\n";
  // OBJ counts from 1: the north pole is 1 and ring 1 starts at 2. The modulo closes each ring, so
  // with 200 segments ring(1, 200) is ring(1, 0) = 2.
  const auto ring = [&](int r, int s) { return 2 + (r - 1) * segments + (s % segments); };
  const int south = 2 + (rings - 1) * segments;
  for (int s = 0; s < segments; ++s) {
    obj << "f 1 " << ring(1, s) << ' ' << ring(1, s + 1) << '\n';
    for (int r = 1; r + 1 < rings; ++r) {
      // Corners run counterclockwise seen from outside, as in the pole triangles, so the whole
      // sphere faces outward. For 100 rings and 200 segments there are 98 * 200 = 19600 of these
      // faces, or 39200 triangles, plus 400 at the poles.
      obj << "f " << ring(r, s) << ' ' << ring(r + 1, s) << ' ' << ring(r + 1, s + 1) << ' ' << ring(r, s + 1) << '\n';
    }
    obj << "f " << ring(rings - 1, s) << ' ' << south << ' ' << ring(rings - 1, s + 1) << '\n';
  }
  return obj.str();
}

// Starts klastor in dir; its output goes to dir/.stdout and dir/.stderr.
pid_t StartKlastor(const TempDir& dir, const std::vector<std::string>& args) {
  const pid_t pid = fork();
  // The parent returns here, also with -1 when fork fails, which the caller has to check.
  // Everything below runs in the child.
  if (pid != 0) return pid;
  // Comes first so that .stdout, .stderr and the tool's relative names are all resolved in dir.
  // _exit ends the child without running the exit handlers or flushing the stream buffers copied
  // from the test process.
  if (chdir(dir.path().c_str()) != 0) _exit(127);
  const int out = open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  // execv passes the environment on, so a KLASTOR_MODULE set for the tests would otherwise reach
  // the tool.
  unsetenv("KLASTOR_MODULE");
  std::vector<char*> argv = {const_cast<char*>(KLASTOR_BINARY)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(KLASTOR_BINARY, argv.data());
  // Reached only when execv fails, since a successful call does not return.
  _exit(127);
}

// Size of the first entry of folder whose name starts with prefix, or -1.
long long SizeOfEntryStartingWith(const std::filesystem::path& folder, const std::string& prefix) {
  // The folder may change while it is polled. With an error code, a folder that cannot be opened,
  // or an entry renamed before its size is read, gives -1 instead of an exception.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().filename().string().rfind(prefix, 0) != 0) continue;
    const auto size = entry.file_size(error);
    return error ? -1 : static_cast<long long>(size);
  }
  return -1;
}

std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& [name, what] : Snapshot(folder)) names.push_back(name);
  return names;
}

TEST_F(OutputSafety, ASignalDuringTheWriteLeavesNoTemporaryAndNoMaterialLibrary) {
  // 40,000 triangles: about 9 MB of OBJ, written in tens of milliseconds.
  WriteText(dir / "sphere.obj", FineSphereObj(100, 200));
  // Taken before the first run but compared after StartKlastor has created .stdout and .stderr
  // here, so the test needs Snapshot to leave those two out.
  const std::vector<std::string> before = Names(dir.path());
  // The second run starts in the folder as the first left it. A leftover .out.obj. file would make
  // it see a write before its own had begun.
  for (const int signal : {SIGINT, SIGTERM}) {
    const std::string label = strsignal(signal);
    // The OBJ's temporary grows as it is written, after the material library's
    // has been written and left to be renamed with it; both stay until the
    // preview and report are written too, which widens the window.
    const pid_t child = StartKlastor(dir, {"fracture", "sphere.obj", "-n", "20", "--threads", "2", "-o", "out.obj",
                                           "--report", "r.json", "--preview", "p.png", "-q"});
    ASSERT_GT(child, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool seen = false;
    int status = 0;
    while (!seen && std::chrono::steady_clock::now() < deadline) {
      // A size above zero shows that writing has begun, not just that the file exists.
      seen = SizeOfEntryStartingWith(dir.path(), ".out.obj.") > 0;
      // With WNOHANG, waitpid returns 0 while the child runs and its id once it has ended. After
      // that no write can appear, so there is no point in polling until the deadline.
      if (!seen && waitpid(child, &status, WNOHANG) == child) break;
      if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!seen) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      FAIL() << label << ": the run ended before its write was seen: " << ReadBytes(dir / ".stderr");
    }
    ASSERT_GT(SizeOfEntryStartingWith(dir.path(), ".out.mtl."), 0) << label << ": the material library is written first";
    kill(child, signal);
    // Blocks until the tool has ended, so that its clean-up is over before the folder is read.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The tool has to end by the signal itself: a handler that cleaned up and then exited with a
    // code would leave WIFSIGNALED false.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
        << label << ": the tool did not end by the signal (status " << status << ")";
    // Equal lists also mean that out.obj, r.json and p.png were not left under their final names.
    EXPECT_EQ(Names(dir.path()), before) << label << ": a temporary file or an output was left";
  }
}

}  // namespace
