// Assembling the report.
#include "app/Report.h"

#include "app/PhysicsJson.h"
#include "core/OrderedParallel.h"

namespace app {
namespace {

nlohmann::ordered_json Point(const Vec3d& p) { return nlohmann::ordered_json::array({p.x, p.y, p.z}); }

// What became of each seed: "fragment" with the indices of its fragments, or why
// it gave none: "outside" the mesh, "removedByGap", "noCell" (left out of the
// tetrahedralization), "nothingLeft", "lostToArena", "merged" with "mergedInto",
// or "noVolume" (its pieces enclosed nothing and were left out).
nlohmann::ordered_json SeedOutcomes(const RunSummary& summary) {
  const size_t count = summary.seeds.size();
  std::vector<std::vector<size_t>> fragmentsOf(count);
  if (summary.fragments) {
    for (size_t k = 0; k < summary.fragments->size(); ++k) {
      const int seed = (*summary.fragments)[k].seedIndex;
      // Corner indices past the seed list, and negative ones, belong to no listed seed and are
      // passed over.
      if (seed >= 0 && static_cast<size_t>(seed) < count) fragmentsOf[static_cast<size_t>(seed)].push_back(k);
    }
  }
  // Pointers into the summary's own list, which outlives this call. If a seed is recorded twice,
  // the later record counts.
  std::vector<const SeedWithoutFragment*> without(count, nullptr);
  for (const SeedWithoutFragment& s : summary.seedsWithoutFragment) {
    if (s.seed >= 0 && static_cast<size_t>(s.seed) < count) without[static_cast<size_t>(s.seed)] = &s;
  }
  nlohmann::ordered_json outcomes = nlohmann::ordered_json::array();
  for (size_t i = 0; i < count; ++i) {
    nlohmann::ordered_json outcome;
    // Fragments take precedence over a recorded fate. A seed with neither a fragment nor a record
    // falls through to "noVolume".
    if (!fragmentsOf[i].empty()) {
      outcome = {{"outcome", "fragment"}, {"fragments", fragmentsOf[i]}};
    } else if (!without[i]) {
      outcome = {{"outcome", "noVolume"}};
    } else if (without[i]->fate == "merged") {
      outcome = {{"outcome", "merged"}, {"mergedInto", without[i]->mergedInto}};
    } else {
      // "gap" is the one fate renamed here; the others go out under the name they came with.
      outcome = {{"outcome", without[i]->fate == "gap" ? std::string("removedByGap") : without[i]->fate}};
    }
    outcomes.push_back(outcome);
  }
  return outcomes;
}

}  // namespace

// Workers measure in parallel, but results are appended in index order, so entry k belongs to
// fragment k.
std::vector<FragmentFigures> MeasureFragments(const std::vector<Fragment>& fragments, int threads) {
  std::vector<FragmentFigures> figures;
  figures.reserve(fragments.size());
  ForEachInOrder<FragmentFigures>(
      static_cast<int32_t>(fragments.size()), ResolveThreadCount(threads), [] {}, [] {},
      [&fragments](int32_t k) {
        const TriangleMesh& mesh = fragments[static_cast<size_t>(k)].mesh;
        return FragmentFigures{SignedVolume(mesh), Centroid(mesh), IsClosed(mesh)};
      },
      [&figures](int32_t, FragmentFigures& f) { figures.push_back(f); });
  return figures;
}

// Needs summary.input and summary.fragments to be set, as both are dereferenced. Figures passed in
// by the caller must cover the same fragments in the same order, because they are looked up by
// index.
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
  report["seeds"] = {{"source", summary.seedSource},
                     {"count", summary.seeds.size()},
                     {"points", seedPoints},
                     {"outcomes", SeedOutcomes(summary)}};
  report["options"] = {{"shrinking", summary.shrinking},
                       {"normalized", summary.normalized},
                       {"workingScale", summary.workingScale}};
  // Added last, so an extra option with the name of a fixed one replaces it.
  for (const auto& [name, value] : summary.moreOptions.items()) report["options"][name] = value;

  const int seedCount = static_cast<int>(summary.seeds.size());
  const std::vector<Fragment>& all = *summary.fragments;
  // Keeps the locally measured figures alive for the reference below; it stays empty when the
  // caller supplied them.
  const std::vector<FragmentFigures> measuredHere =
      summary.figures ? std::vector<FragmentFigures>{} : MeasureFragments(all, summary.threads);
  const std::vector<FragmentFigures>& figures = summary.figures ? *summary.figures : measuredHere;
  // Islands of one cell come one after the other; each keeps the cell's seed.
  std::vector<int> islands(all.size(), 0);
  double volumeSum = 0.0;
  for (size_t k = 0; k < all.size(); ++k) {
    // The number counts on while neighbours share a seed and restarts at 0 otherwise: seeds 3, 3,
    // 5, 3 give 0, 1, 0, 0. Fragments of a refractured parent keep its seed too, so they count on
    // in the same run.
    islands[k] = k > 0 && all[k - 1].seedIndex == all[k].seedIndex ? islands[k - 1] + 1 : 0;
    // Summed here in list order, not on the workers, so that floating-point rounding is the same
    // for every thread count.
    volumeSum += figures[k].volume;
  }
  // Each fragment's entry is built on a worker; the list takes them in order.
  nlohmann::ordered_json fragments = nlohmann::ordered_json::array();
  // Workers read the island numbers and figures without locking, which holds because both lists
  // are complete before this loop starts.
  ForEachInOrder<nlohmann::ordered_json>(
      static_cast<int32_t>(all.size()), ResolveThreadCount(summary.threads), [] {}, [] {},
      [&](int32_t index) {
        const size_t k = static_cast<size_t>(index);
        const Fragment& fragment = all[k];
        int caps = 0;
        for (uint8_t flag : fragment.capFlags) caps += flag ? 1 : 0;
        nlohmann::ordered_json entry = {{"index", k},
                                        {"seed", fragment.seedIndex},
                                        // Indices past the seeds are the four corners the tetrahedralization adds.
                                        {"superTetrahedronCorner", fragment.seedIndex >= seedCount},
                                        {"level", fragment.level},
                                        {"vertices", fragment.mesh.points.size()},
                                        {"triangles", fragment.mesh.triangles.size()},
                                        {"capTriangles", caps},
                                        {"volume", figures[k].volume},
                                        {"centroid", Point(figures[k].centroid)},
                                        {"closed", figures[k].closed}};
        entry["island"] = islands[k];
        // The key is left out, not written as null, for a fragment without physics.
        if (fragment.physics) entry["physics"] = PhysicsJson<nlohmann::ordered_json>(*fragment.physics);
        return entry;
      },
      [&fragments](int32_t, nlohmann::ordered_json& entry) { fragments.push_back(std::move(entry)); });
  report["fragments"] = fragments;
  report["totals"] = {{"fragments", summary.fragments->size()},
                      {"inputVolume", inputVolume},
                      {"fragmentVolume", volumeSum}};
  report["warnings"] = summary.warnings;
  nlohmann::ordered_json timings = nlohmann::ordered_json::object();
  // Stages are keyed by name, so a repeated name would keep its last time.
  for (const auto& [stage, seconds] : summary.timings) timings[stage] = seconds;
  if (!summary.fractureStages.empty()) {
    nlohmann::ordered_json stages = nlohmann::ordered_json::object();
    for (const auto& [stage, seconds] : summary.fractureStages) stages[stage] = seconds;
    timings["fractureStages"] = stages;
  }
  report["timings"] = timings;
  return report;
}

// Dumps the report around an empty list, then splices in entries that were dumped and indented
// separately. The joined text has to match the plain dump byte for byte, so the separators and
// indentation here must follow the library's two-space layout.
std::string ReportText(const nlohmann::ordered_json& report, int threads) {
  const auto fragments = report.find("fragments");
  // With no entries there is nothing to splice, and the plain dump already writes an empty list as
  // "[]".
  if (fragments == report.end() || !fragments->is_array() || fragments->empty()) return report.dump(2) + "\n";
  // The report with an empty list in place of the fragments; a key of the top
  // level is the only text that follows a line break and exactly two spaces.
  nlohmann::ordered_json rest = nlohmann::ordered_json::object();
  // The ordered object keeps the keys in the report's order, so the placeholder stands where the
  // list belongs.
  for (const auto& [key, value] : report.items()) rest[key] = key == "fragments" ? nlohmann::ordered_json::array() : value;
  const std::string restText = rest.dump(2);
  // Line breaks inside JSON strings are escaped, so a warning or a name containing this text
  // cannot match; nested keys sit at least four spaces deep.
  const std::string placeholder = "\n  \"fragments\": []";
  const size_t at = restText.find(placeholder);
  if (at == std::string::npos) return report.dump(2) + "\n";
  // Dropping the placeholder's last character keeps the opening bracket and leaves out the closing
  // one, which is added after the entries.
  std::string text = restText.substr(0, at + placeholder.size() - 1);
  // An entry of the list sits two levels deep: every line of its own dump moves four spaces in.
  const nlohmann::ordered_json& entries = *fragments;
  ForEachInOrder<std::string>(
      static_cast<int32_t>(entries.size()), ResolveThreadCount(threads), [] {}, [] {},
      [&entries](int32_t k) {
        const std::string own = entries[static_cast<size_t>(k)].dump(2);
        // Each entry brings the separator before it, so the first has no comma and none trails
        // after the last.
        std::string indented = k == 0 ? "\n    " : ",\n    ";
        indented.reserve(indented.size() + own.size() + own.size() / 8);
        for (const char c : own) {
          indented += c;
          // A raw line break in a dump is layout, never part of a value. A key two spaces deep in
          // the entry's own dump ends up at six, as in the whole report.
          if (c == '\n') indented += "    ";
        }
        return indented;
      },
      [&text](int32_t, std::string& entry) { text += entry; });
  text += "\n  ]";
  // Resumes after the closing bracket with whatever follows the list, from the comma and later
  // keys to the final brace.
  text.append(restText, at + placeholder.size(), std::string::npos);
  return text + "\n";
}

}  // namespace app
