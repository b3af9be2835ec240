// The pattern's soup and kd-tree over the working mesh, and its options.
#include "app/PatternSeeds.h"

#include "core/WorkingFrame.h"

#include <cmath>
#include <cstdio>

#include "app/ExitCodes.h"
#include "sampler/SeedPatterns.h"

namespace app {
namespace {

// The working mesh as the ray queries read it: float positions, flat indices.
class MeshSoup final : public Tessivar::TriangleSoup<Tessivar::VertexPosition> {
 public:
  // Copies everything it needs, so the mesh is not referred to afterwards. Coordinates are
  // narrowed to float, which is why the mesh should already be in the working frame.
  explicit MeshSoup(const TriangleMesh& mesh) {
    vertices_.reserve(mesh.points.size());
    for (const Vec3d& p : mesh.points) {
      vertices_.push_back({static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
    }
    indices_.reserve(3 * mesh.triangles.size());
    // Triangle t takes the entries 3t to 3t+2, and the vertex numbers stay those of the mesh.
    for (const auto& t : mesh.triangles) indices_.insert(indices_.end(), t.begin(), t.end());
  }
  ~MeshSoup() = default;

  int NumIndices() const override { return static_cast<int>(indices_.size()); }
  const int* Indices() const override { return indices_.data(); }
  int NumVertices() const override { return static_cast<int>(vertices_.size()); }
  const Tessivar::VertexPosition* Vertices() const override { return vertices_.data(); }
  Bounds3f ComputeBounds() const override {
    Bounds3f box;
    for (const Tessivar::VertexPosition& v : vertices_) box.Add(v.AsVec());
    return box;
  }

 private:
  std::vector<Tessivar::VertexPosition> vertices_;
  std::vector<int> indices_;
};

}  // namespace

void CheckPatternOptions(const PatternOptions& options) {
  const bool cluster = options.name == "cluster";
  if (cluster && !options.impact) throw AppError(kExitUsage, "--pattern cluster needs --impact X,Y,Z");
  if (!cluster && (options.impact || options.radius)) {
    throw AppError(kExitUsage, "--impact and --radius apply to --pattern cluster only");
  }
  // The optional tells a seed that was given from the default, so even an explicit 0 is refused
  // with "lines".
  if (!PlacesOwnSeeds(options) && options.randomSeed) {
    throw AppError(kExitUsage, "--random-seed applies to --pattern uniform, surface or cluster; "
                               "the sampler's lines are always the same");
  }
  // Written as a negated "> 0" so that NaN, for which every comparison is false, is refused along
  // with zero and negative values.
  if (options.radius && !(*options.radius > 0.0 && std::isfinite(*options.radius))) {
    throw AppError(kExitUsage, "--radius must be a finite number > 0");
  }
}

std::optional<Vec3d> ParseImpactPoint(const std::string& text) {
  double x = 0, y = 0, z = 0;
  char rest = 0;
  // The final %c catches anything but blanks after the third number: "1,2,3" converts 3 items,
  // "1,2,3x" converts 4 and "1,2" only 2, so exactly 3 means a complete point.
  if (std::sscanf(text.c_str(), "%lf ,%lf ,%lf %c", &x, &y, &z, &rest) != 3) return std::nullopt;
  // %lf also reads "inf" and "nan", which are no positions.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return std::nullopt;
  return Vec3d(x, y, z);
}

// Moves the mesh, impact point and radius into the sampler's frame, places the seeds there and
// moves them back. A length left in scene units would be measured against a mesh of another scale.
std::vector<Vec3d> PlacePatternSeeds(const TriangleMesh& mesh, int count, const PatternOptions& options,
                                     const std::string& inputName, std::vector<std::string>& warnings) {
  // The sampler's frame: its ray steps and float soup are sized for it.
  const Box box = ComputeBox(mesh.points);
  const WorkingFrame frame = ChooseSamplerFrame(box.min, box.max);
  TriangleMesh working{{}, mesh.triangles};
  working.points.reserve(mesh.points.size());
  for (const Vec3d& p : mesh.points) working.points.push_back(frame.ToWorking(p));
  const MeshSoup soup(working);
  Tessivar::KdTree tree;
  tree.Build(soup, 24, 16);
  Tessivar::SeedPatternRequest request;
  // Any other name, "lines" included, ends up as kUniform, so PlacesOwnSeeds has to be asked
  // before this is called.
  request.pattern = options.name == "surface"   ? Tessivar::SeedPattern::kSurface
                    : options.name == "cluster" ? Tessivar::SeedPattern::kCluster
                                                : Tessivar::SeedPattern::kUniform;
  request.count = count;
  request.randomSeed = options.randomSeed.value_or(0);
  if (options.impact) request.impact = frame.ToWorking(*options.impact);
  // Lengths have their own conversion, apart from that for points. The default is worked out in
  // scene units: a 3 x 4 x 12 box has the diagonal 13 and gets the radius 3.25.
  request.radius = frame.LengthToWorking(options.radius ? *options.radius : 0.25 * Length(box.Size()));
  std::vector<Vec3d> seeds = Tessivar::PlaceSeedPattern(tree, soup, request);
  if (seeds.empty()) {
    throw AppError(kExitInvalidMesh, inputName + ": the " + options.name + " pattern placed no seed points in the mesh");
  }
  // Too few seeds only add a warning; the seeds found are still returned.
  if (static_cast<int>(seeds.size()) < count) {
    warnings.push_back("the " + options.name + " pattern placed only " + std::to_string(seeds.size()) + " of " +
                       std::to_string(count) + " seed points");
  }
  for (Vec3d& seed : seeds) seed = frame.ToScene(seed);
  return seeds;
}

}  // namespace app
