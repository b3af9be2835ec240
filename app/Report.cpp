// Assembling the report.
#include "app/Report.h"

#include "app/PhysicsJson.h"

namespace app {
namespace {

nlohmann::ordered_json Point(const Vec3d& p) { return nlohmann::ordered_json::array({p.x, p.y, p.z}); }

}  // namespace

nlohmann::ordered_json BuildReport(const RunSummary& summary) {
  nlohmann::ordered_json report;
  const TriangleMesh& input = *summary.input;
  const double inputVolume = SignedVolume(input);
  report["input"] = {{"name", summary.inputName},
                     {"vertices", input.points.size()},
                     {"triangles", input.triangles.size()},
                     {"volume", inputVolume},
                     {"closed", IsClosed(input)}};

  nlohmann::ordered_json seedPoints = nlohmann::ordered_json::array();
  for (const Vec3d& s : summary.seeds) seedPoints.push_back(Point(s));
  report["seeds"] = {{"source", summary.seedSource}, {"count", summary.seeds.size()}, {"points", seedPoints}};
  report["options"] = {{"shrinking", summary.shrinking},
                       {"normalized", summary.normalized},
                       {"workingScale", summary.workingScale}};
  for (const auto& [name, value] : summary.moreOptions.items()) report["options"][name] = value;

  nlohmann::ordered_json fragments = nlohmann::ordered_json::array();
  double volumeSum = 0.0;
  const int seedCount = static_cast<int>(summary.seeds.size());
  int island = 0;
  for (size_t k = 0; k < summary.fragments->size(); ++k) {
    const Fragment& fragment = (*summary.fragments)[k];
    int caps = 0;
    for (uint8_t flag : fragment.capFlags) caps += flag ? 1 : 0;
    const double volume = SignedVolume(fragment.mesh);
    volumeSum += volume;
    fragments.push_back({{"index", k},
                         {"seed", fragment.seedIndex},
                         // Indices past the seeds are the four corners the tetrahedralization adds.
                         {"superTetrahedronCorner", fragment.seedIndex >= seedCount},
                         {"level", fragment.level},
                         {"vertices", fragment.mesh.points.size()},
                         {"triangles", fragment.mesh.triangles.size()},
                         {"capTriangles", caps},
                         {"volume", volume},
                         {"centroid", Point(Centroid(fragment.mesh))},
                         {"closed", IsClosed(fragment.mesh)}});
    // Islands of one cell come one after the other; each keeps the cell's seed.
    const bool sameSeed = k > 0 && (*summary.fragments)[k - 1].seedIndex == fragment.seedIndex;
    island = sameSeed ? island + 1 : 0;
    fragments.back()["island"] = island;
    if (fragment.physics) fragments.back()["physics"] = PhysicsJson<nlohmann::ordered_json>(*fragment.physics);
  }
  report["fragments"] = fragments;
  report["totals"] = {{"fragments", summary.fragments->size()},
                      {"inputVolume", inputVolume},
                      {"fragmentVolume", volumeSum}};
  report["warnings"] = summary.warnings;
  nlohmann::ordered_json timings = nlohmann::ordered_json::object();
  for (const auto& [stage, seconds] : summary.timings) timings[stage] = seconds;
  if (!summary.fractureStages.empty()) {
    nlohmann::ordered_json stages = nlohmann::ordered_json::object();
    for (const auto& [stage, seconds] : summary.fractureStages) stages[stage] = seconds;
    timings["fractureStages"] = stages;
  }
  report["timings"] = timings;
  return report;
}

}  // namespace app
