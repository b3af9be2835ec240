// The host session: module loading, graph building, evaluation, read-back.
//
// Node statuses are checked at every step; a refusal the inputs cannot explain
// (a missing node type, a connection the host rejects) is an internal failure.
#include "app/HostSession.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

#include "app/ExitCodes.h"
#include "core/OrderedParallel.h"
#include "headless/Dag.h"
#include "headless/Messages.h"
#include "headless/Modules.h"
#include "headless/Progress.h"
#include "headless/Scene.h"
#include "maya/MDGModifier.h"
#include "maya/MFnDependencyNode.h"
#include "maya/MFnPointArrayData.h"
#include "maya/MPlug.h"

namespace app {
namespace {

// A failed status becomes an AppError with the internal exit code. The text in what has to fit
// between "host: " and " failed", as in "host: building the graph failed: ...", so callers pass a
// phrase such as "building the graph".
void Check(const MStatus& status, const std::string& what) {
  if (status.error()) {
    throw AppError(kExitInternal, "host: " + what + " failed: " + status.errorString().asChar());
  }
}

// Throws when the name is unknown, so callers can chain a connect, setInt or getValue on the
// result without testing it first.
MPlug FindPlug(const MObject& node, const char* name) {
  MStatus status;
  MPlug plug = MFnDependencyNode(node).findPlug(name, &status);
  Check(status, std::string("finding plug \"") + name + "\"");
  return plug;
}

// The node comes from the caller's modifier. Its plugs are looked up and connected before the
// caller runs doIt, which carries out what was queued.
MObject CreateNode(MDGModifier& modifier, const char* type) {
  MStatus status;
  MObject node = modifier.createNode(type, &status);
  Check(status, std::string("creating a \"") + type + "\"");
  return node;
}

// Flattens the mesh into the host's polygon form: one count of 3 per triangle and the corner
// indices in a row. Two triangles give counts {3, 3} and six connects. A refused mesh throws, so
// the returned shape is not null.
MObject AddInputMesh(const TriangleMesh& mesh) {
  MPointArray points;
  for (const Vec3d& p : mesh.points) points.append(p.x, p.y, p.z);
  MIntArray counts(static_cast<unsigned>(mesh.triangles.size()), 3);
  MIntArray connects;
  for (const auto& t : mesh.triangles) {
    for (int c = 0; c < 3; ++c) connects.append(t[c]);
  }
  MObject shape = headless::Scene::Instance().AddMesh("klastorInput", points, counts, connects);
  if (shape.isNull()) throw AppError(kExitInternal, "host: the input mesh was refused");
  return shape;
}

// Reading the plug makes the host compute it if it is out of date. The points are copied into the
// tool's own vector, in the host's order, so that they outlast the scene.
std::vector<Vec3d> PointsOf(const MPlug& plug, const std::string& what) {
  MObject data;
  Check(plug.getValue(data), "reading " + what);
  MStatus status;
  MFnPointArrayData points(data, &status);
  Check(status, "reading " + what);
  const MPointArray& array = points.array();
  std::vector<Vec3d> out;
  out.reserve(array.length());
  for (unsigned i = 0; i < array.length(); ++i) out.push_back({array[i].x, array[i].y, array[i].z});
  return out;
}

// "seed<index>Fragment", perhaps followed by the number the host appends to a taken name.
int SeedIndexFromName(const std::string& name) {
  // Searching backwards from position 0 can match at the very start and nowhere else, which makes
  // this a prefix test.
  if (name.rfind("seed", 0) != 0) return -1;
  // Digits start after the four letters of "seed". For "seed12Fragment3" end moves from 4 to 6,
  // the eight characters from there are "Fragment", and the result is 12; the trailing 3 is
  // ignored.
  size_t end = 4;
  while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) ++end;
  // With end still at 4 there are no digits, as in "seedFragment", and stoi would throw on the
  // empty text.
  if (end == 4 || name.compare(end, 8, "Fragment") != 0) return -1;
  return std::stoi(name.substr(4, end - 4));
}

// A fragment's shape read into the tool's records; only reads the geometry.
SceneFragment ReadFragment(const headless::MeshGeometry& geometry, int seed) {
  SceneFragment fragment;
  fragment.seedIndex = seed;
  fragment.mesh.points.reserve(geometry.points.size());
  for (const MPoint& p : geometry.points) fragment.mesh.points.push_back({p.x, p.y, p.z});
  // Cap marks are first gathered per polygon, because the host lists the extracted faces by
  // polygon index while the tool keeps a flag per triangle.
  std::vector<uint8_t> isCap(static_cast<size_t>(geometry.NumPolygons()), 0);
  for (const int face : geometry.ExtractedFaces()) isCap[static_cast<size_t>(face)] = 1;
  // A polygon of n corners fans into n - 2 triangles, so the total is all corners less two per
  // polygon. A triangle and a quad have 7 corners: 7 - 4 = 3 triangles.
  const size_t triangles = geometry.polygonConnects.size() - 2 * static_cast<size_t>(geometry.NumPolygons());
  fragment.mesh.triangles.reserve(triangles);
  fragment.capFlags.reserve(triangles);
  for (int face = 0; face < geometry.NumPolygons(); ++face) {
    // The driver makes triangles only; a fan keeps any other polygon whole.
    for (int corner = 1; corner + 1 < geometry.PolygonSize(face); ++corner) {
      // Every triangle of the fan starts at corner 0, which keeps the polygon's winding. A quad
      // gives corners (0, 1, 2) and (0, 2, 3).
      fragment.mesh.triangles.push_back({geometry.PolygonVertex(face, 0), geometry.PolygonVertex(face, corner),
                                         geometry.PolygonVertex(face, corner + 1)});
      // Pushed together with the triangle so that capFlags[i] belongs to triangles[i]; all
      // triangles of one fan share their polygon's flag.
      fragment.capFlags.push_back(isCap[static_cast<size_t>(face)]);
    }
  }
  return fragment;
}

// Reads the fragments back and deletes each from the scene once it is read, from
// the last created to the first (each deletion then finds its nodes at the end of
// the scene's list): the scene's copy and the tool's never both hold everything.
// Shapes are read on the worker threads, a window ahead of the deletions, which
// stay on the calling thread with every other change to the scene.
std::vector<SceneFragment> CollectFragments(const MObject& inputShape, int threads) {
  // Owns the shape while it waits for its turn, with the seed index already parsed from the name
  // of its transform.
  struct FragmentShape {
    std::shared_ptr<headless::MeshShapeNode> shape;
    int seed = -1;
  };
  const headless::Node* input = headless::As<headless::Node>(inputShape);
  std::vector<std::shared_ptr<headless::MeshShapeNode>> shapes = headless::Scene::Instance().MeshShapes();
  std::vector<FragmentShape> lastFirst;
  for (size_t k = shapes.size(); k-- > 0;) {
    // The input mesh must stay in the scene, and a shape without a parent has no transform name to
    // take a seed index from.
    if (shapes[k].get() == input || !shapes[k]->parent) continue;
    const int seed = SeedIndexFromName(shapes[k]->parent->name);
    // Moving the pointer out of shapes leaves lastFirst as this function's one holder, so that
    // deleting the node can really free its geometry.
    if (seed >= 0) lastFirst.push_back({std::move(shapes[k]), seed});
  }
  shapes.clear();
  std::vector<SceneFragment> fragments;
  fragments.reserve(lastFirst.size());
  // Runs on worker threads, so it may look at its own entry and the geometry but must not change
  // the scene.
  const auto read = [&lastFirst](int32_t i) {
    const FragmentShape& f = lastFirst[static_cast<size_t>(i)];
    return ReadFragment(*f.shape->geometry, f.seed);
  };
  // Called in index order once entry i has been read, so it can take that entry's shape away
  // without disturbing a read.
  const auto remove = [&](int32_t i, SceneFragment& fragment) {
    fragments.push_back(std::move(fragment));
    // A local reference is needed until both deletions are queued, since the transform is reached
    // through the shape.
    std::shared_ptr<headless::MeshShapeNode> shape = std::move(lastFirst[static_cast<size_t>(i)].shape);
    MDGModifier modifier;
    Check(modifier.deleteNode(MObject(shape)), "deleting a fragment's shape");
    Check(modifier.deleteNode(MObject(shape->parent->shared_from_this())), "deleting a fragment's transform");
    // Dropped before doIt so that this function does not keep the geometry alive past its
    // deletion.
    shape.reset();
    Check(modifier.doIt(), "deleting a fragment");
  };
  ForEachInOrder<SceneFragment>(static_cast<int32_t>(lastFirst.size()), ResolveThreadCount(threads), [] {}, [] {}, read,
                                remove);
  // They were collected last to first; this restores the order of creation.
  std::reverse(fragments.begin(), fragments.end());
  return fragments;
}

// The node's info line of stage times: "<prefix> name=seconds name=seconds ...".
std::vector<std::pair<std::string, double>> ParseStageTimes(const std::string& line) {
  // The line must begin with kStageTimesPrefix, which is cut off by length without a test;
  // LastStageTimes passes no other line.
  std::vector<std::pair<std::string, double>> times;
  std::istringstream in(line.substr(std::string(kStageTimesPrefix).size()));
  for (std::string field; in >> field;) {
    const size_t equals = field.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    double seconds = 0.0;
    const char* first = field.data() + equals + 1;
    const char* last = field.data() + field.size();
    const auto [end, error] = std::from_chars(first, last, seconds);
    // The number has to fill the rest of the field: "cut=0.25" is kept, while "cut=0.25s" is
    // skipped because parsing stops before the s.
    if (error != std::errc() || end != last) continue;
    times.emplace_back(field.substr(0, equals), seconds);
  }
  return times;
}

// The last info line the host showed that begins with prefix; empty if none.
std::string LastInfoLine(const char* prefix) {
  // Walks from the newest message back, so the first match is the latest evaluation's line.
  const auto& messages = headless::Messages();
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->kind == headless::MessageKind::kInfo && it->text.rfind(prefix, 0) == 0) return it->text;
  }
  return {};
}

// The stage times of the last evaluation the fracture node showed, if any.
std::vector<std::pair<std::string, double>> LastStageTimes() {
  const std::string line = LastInfoLine(kStageTimesPrefix);
  return line.empty() ? std::vector<std::pair<std::string, double>>{} : ParseStageTimes(line);
}

// The node's line of seeds without a fragment of the last evaluation:
// "<prefix> fate=1,5 merged=4>2 ..."; malformed entries are skipped.
std::vector<SeedWithoutFragment> LastSeedsWithoutFragment() {
  // The node shows the line after its stage times, and only when some seed gave
  // no fragment: one before the last stage times belongs to an earlier evaluation.
  std::string line;
  const auto& messages = headless::Messages();
  for (auto it = messages.rbegin(); it != messages.rend() && line.empty(); ++it) {
    if (it->kind != headless::MessageKind::kInfo) continue;
    // Reaching stage times first means the latest evaluation reported no such seeds. With stages
    // A, seeds A, stages B in the log, the walk meets stages B and stops, and A's seeds are not
    // taken for B's.
    if (it->text.rfind(kStageTimesPrefix, 0) == 0) break;
    if (it->text.rfind(kSeedsWithoutFragmentPrefix, 0) == 0) line = it->text;
  }
  std::vector<SeedWithoutFragment> seeds;
  if (line.empty()) return seeds;
  std::istringstream in(line.substr(std::string(kSeedsWithoutFragmentPrefix).size()));
  for (std::string field; in >> field;) {
    const size_t equals = field.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    const std::string fate = field.substr(0, equals);
    // One fate covers a comma-separated list, and each entry in it becomes a record of its own
    // carrying that fate.
    std::istringstream entries(field.substr(equals + 1));
    for (std::string entry; std::getline(entries, entry, ',');) {
      SeedWithoutFragment seed;
      seed.fate = fate;
      // An arrow splits the seed from the one it was merged into: "4>2" gives seed 4 and
      // mergedInto 2. Without an arrow mergedInto keeps its default.
      const size_t arrow = entry.find('>');
      const std::string index = arrow == std::string::npos ? entry : entry.substr(0, arrow);
      if (std::from_chars(index.data(), index.data() + index.size(), seed.seed).ec != std::errc()) continue;
      if (arrow != std::string::npos) {
        const std::string into = entry.substr(arrow + 1);
        if (std::from_chars(into.data(), into.data() + into.size(), seed.mergedInto).ec != std::errc()) continue;
      }
      seeds.push_back(seed);
    }
  }
  // The line is grouped by fate; callers get the seeds by index. "fate=1,5 merged=4>2" comes out
  // as 1, 4, 5.
  std::sort(seeds.begin(), seeds.end(), [](const SeedWithoutFragment& a, const SeedWithoutFragment& b) {
    return a.seed < b.seed;
  });
  return seeds;
}

// Forwards the host's progress to the callback while the guard lives.
class ProgressForwarding {
 public:
  explicit ProgressForwarding(const ProgressCallback& progress) {
    if (!progress) return;
    // The listener holds its own copy of the callback, so it does not depend on the caller's
    // reference.
    headless::SetProgressListener([progress](const headless::ProgressState& state) {
      // Rebased to start at zero: a value of 15 in the range 10 to 30 is reported as 5 of 20.
      if (state.active) progress(state.value - state.minValue, state.maxValue - state.minValue);
    });
  }
  // Also runs when an evaluation throws, so no listener outlives the call that set it.
  ~ProgressForwarding() { headless::SetProgressListener({}); }
  // A copy's destructor would clear the listener while the first guard still needs it.
  ProgressForwarding(const ProgressForwarding&) = delete;
  ProgressForwarding& operator=(const ProgressForwarding&) = delete;
};

struct FractureGraph {
  MObject inputShape;
  MObject fracture;
};

// Starts from an empty scene, so that the fragments read back are this run's only.
FractureGraph BuildFractureGraph(const TriangleMesh& mesh, double shrinking, int threads, MDGModifier& modifier) {
  headless::Scene::Instance().Clear();
  FractureGraph graph;
  graph.inputShape = AddInputMesh(mesh);
  graph.fracture = CreateNode(modifier, "KlastorNode");
  // This is queued in the modifier, and the caller has to run doIt before evaluating.
  // FractureSampled first adds its sampler to the same modifier, so that one doIt builds the whole
  // graph.
  Check(modifier.connect(FindPlug(graph.inputShape, "worldMesh"), FindPlug(graph.fracture, "inputMesh")),
        "connecting the mesh to the fracture node");
  Check(FindPlug(graph.fracture, "shrinking").setFloat(static_cast<float>(shrinking)), "setting \"shrinking\"");
  Check(FindPlug(graph.fracture, "threads").setInt(threads), "setting \"threads\"");
  return graph;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Pulls the fracture node, then gathers its results. The order matters: times and seed fates come
// from the messages of this pull, and collecting the fragments deletes them from the scene, so it
// comes last.
FractureOutcome Evaluate(const FractureGraph& graph, int threads, const ProgressCallback& progress) {
  FractureOutcome outcome;
  {
    ProgressForwarding forwarding(progress);
    const auto start = std::chrono::steady_clock::now();
    MObject output;
    // Asking for the value is what runs the node. The value itself is not used, as the fragments
    // are read from the scene's shapes.
    Check(FindPlug(graph.fracture, "output").getValue(output), "evaluating the fracture node");
    outcome.fractureSeconds = SecondsSince(start);
  }
  outcome.stageSeconds = LastStageTimes();
  outcome.seedsWithoutFragment = LastSeedsWithoutFragment();
  outcome.seeds = PointsOf(FindPlug(graph.fracture, "samplesPoints"), "the fracture node's seeds");
  outcome.fragments = CollectFragments(graph.inputShape, threads);
  return outcome;
}

}  // namespace

// Takes the record by value so that a caller can move it in and the mesh is not copied. The cap
// flags go to the weld along with the mesh because they are matched to its triangles by index.
Fragment WeldedFragment(SceneFragment raw) {
  Fragment fragment;
  fragment.seedIndex = raw.seedIndex;
  fragment.mesh = std::move(raw.mesh);
  fragment.capFlags = std::move(raw.capFlags);
  WeldByPosition(fragment.mesh, &fragment.capFlags);
  return fragment;
}

// Tries the environment variable, then the installed place relative to the executable, then the
// build tree.
std::filesystem::path DefaultModulePath() {
  // A path named by the user is returned without checking that it exists, so that a wrong one is
  // reported by the constructor and not silently replaced. An empty variable counts as unset.
  if (const char* named = std::getenv(kModuleVariable); named && *named) return named;
  char buffer[PATH_MAX];
  // readlink adds no terminating zero, so the string below is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "Klastor.so";
  const std::filesystem::path exeDirectory = std::filesystem::path(std::string(buffer, static_cast<size_t>(n))).parent_path();
  const std::filesystem::path installed = (exeDirectory / KLASTOR_MODULE_FROM_BINDIR).lexically_normal();
  // The module sits in a sibling of the executable's directory: /b/app/tool looks for
  // /b/host/Klastor.so.
  const std::filesystem::path buildTree = (exeDirectory.parent_path() / "host" / "Klastor.so").lexically_normal();
  std::error_code error;
  for (const std::filesystem::path& candidate : {installed, buildTree}) {
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  // With neither file present the installed path is still returned, so that the constructor's
  // error names the expected place.
  return installed;
}

// Leaves an empty scene, an empty message log and the module loaded, or throws with the module's
// exit code.
HostSession::HostSession(const std::filesystem::path& modulePath) : modulePath_(modulePath.string()) {
  headless::SetMessageEcho(false);
  headless::ClearMessages();
  headless::Scene::Instance().Clear();
  std::error_code error;
  if (!std::filesystem::is_regular_file(modulePath, error)) {
    throw AppError(kExitModule, modulePath_ + ": plug-in module not found (give its path with --module or $" +
                                    kModuleVariable + ")");
  }
  if (headless::LoadPlugin(modulePath_).error()) {
    std::string reason;
    // Whatever the host said during loading becomes the reason, joined with "; ". The log was
    // cleared above, so older messages do not get in.
    for (const auto& message : headless::Messages()) reason += (reason.empty() ? "" : "; ") + message.text;
    throw AppError(kExitModule, modulePath_ + ": cannot load the plug-in module" + (reason.empty() ? "" : ": " + reason));
  }
  headless::ClearMessages();
}

// The scene is emptied before the module is unloaded, because its nodes may be of types whose code
// lives in the module.
HostSession::~HostSession() {
  headless::SetProgressListener({});
  headless::Scene::Instance().Clear();
  headless::UnloadPlugin(modulePath_);
}

// Builds a graph of just the mesh and the sampler. Clearing the scene first discards what an
// earlier call left there.
std::vector<Vec3d> HostSession::Sample(const TriangleMesh& mesh, int count) {
  headless::Scene::Instance().Clear();
  MDGModifier modifier;
  const MObject inputShape = AddInputMesh(mesh);
  const MObject sampler = CreateNode(modifier, "SamplerNode");
  Check(modifier.connect(FindPlug(inputShape, "worldMesh"), FindPlug(sampler, "inputMesh")),
        "connecting the mesh to the sampler");
  Check(modifier.doIt(), "building the graph");
  Check(FindPlug(sampler, "sampleCount").setInt(count), "setting \"sampleCount\"");
  MObject samples;
  Check(FindPlug(sampler, "outSamples").getValue(samples), "evaluating the sampler");
  return PointsOf(FindPlug(sampler, "outPoints"), "the sampler's points");
}

FractureOutcome HostSession::FractureSampled(const TriangleMesh& mesh, int count, double shrinking,
                                             const ProgressCallback& progress) {
  MDGModifier modifier;
  const FractureGraph graph = BuildFractureGraph(mesh, shrinking, threads_, modifier);
  const MObject sampler = CreateNode(modifier, "SamplerNode");
  Check(modifier.connect(FindPlug(graph.inputShape, "worldMesh"), FindPlug(sampler, "inputMesh")),
        "connecting the mesh to the sampler");
  // The seeds reach the fracture node through this connection, where FractureSeeded writes them to
  // "samplesPoints" directly.
  Check(modifier.connect(FindPlug(sampler, "outSamples"), FindPlug(graph.fracture, "samples")),
        "connecting the sampler to the fracture node");
  Check(modifier.doIt(), "building the graph");
  Check(FindPlug(sampler, "sampleCount").setInt(count), "setting \"sampleCount\"");
  // Pulled on its own first so that its time is told apart; the fracture then finds it clean.
  const auto start = std::chrono::steady_clock::now();
  MObject samples;
  Check(FindPlug(sampler, "outSamples").getValue(samples), "evaluating the sampler");
  const double sampleSeconds = SecondsSince(start);
  FractureOutcome outcome = Evaluate(graph, threads_, progress);
  // Set after Evaluate, which returns a fresh outcome and knows nothing of the sampler's time.
  outcome.sampleSeconds = sampleSeconds;
  return outcome;
}

// Uses the caller's points as seeds, with no sampler in the graph, so the outcome's sampleSeconds
// is left at its default.
FractureOutcome HostSession::FractureSeeded(const TriangleMesh& mesh, const std::vector<Vec3d>& seeds,
                                            double shrinking, const ProgressCallback& progress) {
  MDGModifier modifier;
  const FractureGraph graph = BuildFractureGraph(mesh, shrinking, threads_, modifier);
  Check(modifier.doIt(), "building the graph");
  MPointArray points;
  for (const Vec3d& s : seeds) points.append(s.x, s.y, s.z);
  MFnPointArrayData data;
  MStatus status;
  const MObject pointData = data.create(points, &status);
  Check(status, "creating the seed points");
  Check(FindPlug(graph.fracture, "samplesPoints").setMObject(pointData), "setting \"samplesPoints\"");
  return Evaluate(graph, threads_, progress);
}

// Hands over warnings and errors and empties the whole log, info lines included. Evaluate has
// parsed the info lines it needs by the time it returns, so calling this between evaluations loses
// none of them.
std::vector<std::string> HostSession::TakeMessages() {
  std::vector<std::string> lines;
  for (const auto& message : headless::Messages()) {
    if (message.kind != headless::MessageKind::kInfo) lines.push_back(message.text);
  }
  headless::ClearMessages();
  return lines;
}

}  // namespace app
