// The tool's steps on finished fragments, between collecting them from the
// scene and writing them: island split, rigid-body data, convex hulls.
//
// Island split (on by default) makes every connected shell of a fragment a
// fragment of its own that keeps the seed (post/Islands.h): a cell that
// crosses a concave part gives pieces that must fly apart. Each fragment then
// gets its mass properties at the density (post/MassProperties.h), in the
// input's units, and with hulls one convex hull each (post/ConvexHull.h),
// hull k belonging to fragment k. Fragments are processed on worker threads
// and kept in order: fragment by fragment, islands in the order of their
// lowest triangle, so the result is the same for every thread count.
#pragma once

#include <filesystem>
#include <vector>

#include "app/MeshModel.h"
#include "app/Writers.h"

namespace app {

struct PostOptions {
  bool islandSplit = true;
  double density = 1.0;  // mass per cubic input unit
  bool hulls = false;
};

struct PostResult {
  std::vector<Fragment> fragments;  // split, each with its physics
  std::vector<TriangleMesh> hulls;  // one per fragment with hulls, else empty
};

// The islands of one fragment, cap flags carried along; the fragment itself
// when it is connected.
std::vector<Fragment> SplitFragmentIslands(Fragment fragment);

// threads as for ForEachInOrder (0: every core).
PostResult RunPostSteps(std::vector<Fragment> fragments, const PostOptions& options, int threads);

// Name of hull k in files: "fragment_<k>_hull".
std::string HullName(size_t k);

// Where the hulls of an output go: beside a single file as "<name>.hulls.<ext>"
// (out.obj gives out.hulls.obj and its out.hulls.mtl), inside a split output's
// directory as "fragment_<k>_hull.<ext>". Written like the fragments, every
// file through a temporary name; hulls carry the material "exterior". Returns
// the paths written.
std::filesystem::path HullsPath(const std::filesystem::path& output, OutputFormat format);
std::vector<std::filesystem::path> WriteHulls(const std::vector<TriangleMesh>& hulls, OutputFormat format,
                                              const std::filesystem::path& output, bool split);

}  // namespace app
