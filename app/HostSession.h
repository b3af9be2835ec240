// A headless host session driving the plug-in's nodes as an artist would.
//
// The session loads the plug-in module by an explicit path, puts the input
// mesh into the scene, creates a "SamplerNode" and a "KlastorNode", connects
// the mesh's "worldMesh" to both "inputMesh" plugs and the sampler's
// "outSamples" to the fracture's "samples" (or sets "samplesPoints" directly
// for given seeds), sets the attributes, pulls "output" and reads back the
// fragment meshes the driver added to the scene, deleting each from the scene
// once it is read. The fracture node's stage times come the way a host's user
// sees them: from the one info line the node shows per evaluation (see
// kStageTimesPrefix). Everything here is in the working units of the nodes;
// mapping to the input's units is the caller's.
// One session per process at a time: the host's scene, message log and
// progress listener are process-wide.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/MeshModel.h"
#include "app/Report.h"

namespace app {

// The environment variable that names the module when --module is not given.
inline constexpr const char* kModuleVariable = "KLASTOR_MODULE";

// The module to load without --module: $KLASTOR_MODULE when set and not empty;
// else the first that exists of the installed module beside this executable
// (<exe dir>/../lib/klastor/Klastor.so, as `cmake --install` lays it out) and
// the build tree's (<exe dir>/../host/Klastor.so); else the installed path, so
// that the error names where the module belongs.
std::filesystem::path DefaultModulePath();

// A fragment as the scene holds it, before welding: every triangle of the
// shape, cap flags from its extracted faces, the seed from its transform's name.
struct SceneFragment {
  int seedIndex = -1;
  TriangleMesh mesh;
  std::vector<uint8_t> capFlags;
};

// The tool's fragment of a scene fragment: the cap faces the node split off
// from the surface are joined to it again by welding equal positions.
Fragment WeldedFragment(SceneFragment raw);

// How the fracture node's info line of stage times begins; the rest of the line
// is "name=seconds" fields separated by spaces.
inline constexpr const char* kStageTimesPrefix = "KlastorNode: stage seconds:";

// How the fracture node's info line of the seeds without a fragment begins; the
// rest is "fate=i,j,..." fields and "merged=i>k,..." (seed i merged into k). It
// follows the stage times, and only when some seed gave no fragment.
inline constexpr const char* kSeedsWithoutFragmentPrefix = "KlastorNode: seeds without a fragment:";

struct FractureOutcome {
  std::vector<Vec3d> seeds;               // the seed points the fracture node read, in order
  std::vector<SceneFragment> fragments;   // in emission order
  double sampleSeconds = 0.0;             // evaluation of the sampler (0 for given seeds)
  double fractureSeconds = 0.0;           // evaluation of the fracture node
  // The node's stage times of this evaluation, in the order it showed them;
  // empty when it showed none. Stages on worker threads are thread-seconds.
  std::vector<std::pair<std::string, double>> stageSeconds;
  // The seeds that gave no fragment and why, ascending, from the node's info line.
  std::vector<SeedWithoutFragment> seedsWithoutFragment;
};

// Cells done and total, each time the driver advances.
using ProgressCallback = std::function<void(int done, int total)>;

class HostSession {
 public:
  // Loads the module; an AppError with kExitModule names it when that fails.
  explicit HostSession(const std::filesystem::path& modulePath);
  // Empties the scene and unloads the module.
  ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  // Threads the fracture node cuts with from now on ("threads"; 0: every core the
  // process may use). The fragments are the same for every count.
  void SetThreads(int threads) { threads_ = threads; }

  // The sampler node's points for this mesh and "sampleCount" (>= 1).
  std::vector<Vec3d> Sample(const TriangleMesh& mesh, int count);
  // Fractures with the sampler's seeds.
  FractureOutcome FractureSampled(const TriangleMesh& mesh, int count, double shrinking, const ProgressCallback& progress);
  // Fractures with these seeds.
  FractureOutcome FractureSeeded(const TriangleMesh& mesh, const std::vector<Vec3d>& seeds, double shrinking,
                                 const ProgressCallback& progress);

  // Warning and error lines the host showed since the last call.
  std::vector<std::string> TakeMessages();

 private:
  std::string modulePath_;
  int threads_ = 0;
};

}  // namespace app
