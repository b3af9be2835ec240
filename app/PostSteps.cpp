// Island split, mass properties and hulls per fragment, and the hull files.
#include "app/PostSteps.h"

#include "core/OrderedParallel.h"
#include "post/ConvexHull.h"
#include "post/Islands.h"

namespace app {
namespace {

post::MeshSpan View(const TriangleMesh& mesh) { return {mesh.points, mesh.triangles}; }

// What one job hands over. hulls is empty when hulls are off; otherwise it holds one hull per
// piece, in the order of pieces.
struct ProcessedFragment {
  std::vector<Fragment> pieces;
  std::vector<TriangleMesh> hulls;
};

// Dresses a hull as a fragment so that the fragments' shading and writers serve it too. Every
// triangle gets the cap flag 0, and the name is set last to replace the one from ShadeFragment.
ShadedFragment ShadeHull(const TriangleMesh& hull, size_t k) {
  Fragment asFragment;
  asFragment.mesh = hull;
  asFragment.capFlags.assign(hull.triangles.size(), 0);
  ShadedFragment shaded = ShadeFragment(asFragment, static_cast<int>(k));
  shaded.name = HullName(k);
  return shaded;
}

void WriteOneFile(const std::filesystem::path& path, const std::vector<ShadedFragment>& shaded, OutputFormat format,
                  const std::string& mtlName) {
  AtomicFileOutput out(path);
  WriteFormat(out, ShadedFragments(shaded), format, mtlName);
  out.Commit();
}

}  // namespace

// Each piece inherits the seed index and level, and its triangles look up their flags and sources
// in the original. physics is not filled in here; RunPostSteps computes it for each piece.
std::vector<Fragment> SplitFragmentIslands(Fragment fragment) {
  std::vector<post::Island> islands = post::SplitIslands(View(fragment.mesh));
  std::vector<Fragment> pieces;
  // A fragment without islands takes this path too, so the result is never empty and an unsplit
  // fragment keeps its mesh as it was.
  if (islands.size() <= 1) {
    pieces.push_back(std::move(fragment));
    return pieces;
  }
  for (post::Island& island : islands) {
    Fragment piece;
    piece.seedIndex = fragment.seedIndex;
    piece.level = fragment.level;
    piece.mesh.points = std::move(island.mesh.points);
    piece.mesh.triangles = std::move(island.mesh.triangles);
    piece.capFlags.reserve(island.sourceTriangles.size());
    for (const int t : island.sourceTriangles) {
      // sourceTriangles maps a piece's triangles to the original's: with {4, 7} the piece takes
      // flags 4 and 7. A flag missing from the original counts as 0.
      piece.capFlags.push_back(static_cast<size_t>(t) < fragment.capFlags.size() ? fragment.capFlags[static_cast<size_t>(t)] : 0);
      // Either the original has no sources and the pieces get none, or it must have one for every
      // triangle, as the index is not checked.
      if (!fragment.sourceTriangles.empty()) piece.sourceTriangles.push_back(fragment.sourceTriangles[static_cast<size_t>(t)]);
    }
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

// The fragments are taken by value because the jobs move them out. The second callback appends to
// result without a lock, so it relies on being run for one fragment at a time, in order of k; the
// numbering of the output depends on that.
PostResult RunPostSteps(std::vector<Fragment> fragments, const PostOptions& options, int threads) {
  PostResult result;
  ForEachInOrder<ProcessedFragment>(
      static_cast<int32_t>(fragments.size()), ResolveThreadCount(threads), [] {}, [] {},
      [&](int32_t k) {
        // Each job takes its own fragment apart; no two jobs share one.
        Fragment& fragment = fragments[static_cast<size_t>(k)];
        ProcessedFragment done;
        if (options.islandSplit) {
          done.pieces = SplitFragmentIslands(std::move(fragment));
        } else {
          done.pieces.push_back(std::move(fragment));
        }
        for (Fragment& piece : done.pieces) {
          // Must follow the split, so that each piece gets its own volume, mass and centroid
          // instead of those of the whole fragment.
          piece.physics = post::ComputeMassProperties(View(piece.mesh), options.density);
          if (options.hulls) {
            post::OwnedMesh hull = post::ComputeConvexHull(piece.mesh.points);
            done.hulls.push_back({std::move(hull.points), std::move(hull.triangles)});
          }
        }
        return done;
      },
      [&](int32_t, ProcessedFragment& done) {
        // Splitting shifts later numbers: if fragment 0 falls into two pieces, the old fragment 1
        // becomes 2. Both lists grow in step, so with hulls on, hulls[k] belongs to fragments[k].
        for (Fragment& piece : done.pieces) result.fragments.push_back(std::move(piece));
        for (TriangleMesh& hull : done.hulls) result.hulls.push_back(std::move(hull));
      });
  return result;
}

// IsFragmentFileName has to recognize this form, or RemoveEarlierFragmentFiles would leave old
// hulls behind.
std::string HullName(size_t k) { return "fragment_" + std::to_string(k) + "_hull"; }

// Puts the hulls beside the output under a name of their own: out.obj gives out.hulls.obj.
std::filesystem::path HullsPath(const std::filesystem::path& output, OutputFormat format) {
  return std::filesystem::path(output).replace_extension(std::string(".hulls.") + FormatExtension(format));
}

// output is the folder when split is true and the fragments' own file otherwise. Returns the paths
// written, in the order of writing.
std::vector<std::filesystem::path> WriteHulls(const std::vector<TriangleMesh>& hulls, OutputFormat format,
                                              const std::filesystem::path& output, bool split) {
  std::vector<std::filesystem::path> written;
  if (split) {
    // The fragments' material library is already in the directory.
    for (size_t k = 0; k < hulls.size(); ++k) {
      const std::vector<ShadedFragment> one = {ShadeHull(hulls[k], k)};
      written.push_back(output / (one[0].name + "." + FormatExtension(format)));
      WriteOneFile(written.back(), one, format, "fragments.mtl");
    }
    return written;
  }
  const std::filesystem::path path = HullsPath(output, format);
  // Only the last extension is replaced, so out.hulls.obj gets out.hulls.mtl and the fragments'
  // out.mtl is not overwritten.
  const std::filesystem::path mtl = std::filesystem::path(path).replace_extension(".mtl");
  // Only OBJ refers to a material library. It is committed before the OBJ file that names it.
  if (format == OutputFormat::kObj) {
    AtomicFileOutput out(mtl);
    out.Append(EncodeMtl());
    out.Commit();
    written.push_back(mtl);
  }
  // Hulls are a few dozen triangles each: shaded all at once.
  std::vector<ShadedFragment> shaded;
  shaded.reserve(hulls.size());
  for (size_t k = 0; k < hulls.size(); ++k) shaded.push_back(ShadeHull(hulls[k], k));
  // The library is named without its directory, as it lies beside the hull file.
  WriteOneFile(path, shaded, format, mtl.filename().string());
  written.push_back(path);
  return written;
}

}  // namespace app
