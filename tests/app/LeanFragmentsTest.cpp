// The tool's lean-triangles step on real fragments of the built-in rock: closed
// fragments stay closed with their volume, the triangle count falls, and the
// result is the same for every thread count.
#include <gtest/gtest.h>

#include <cmath>

#include "app/DemoMesh.h"
#include "app/HostSession.h"
#include "app/LeanFragments.h"

namespace {

std::vector<app::Fragment> RockFragments(int seeds) {
  app::HostSession session(KLASTOR_MODULE_PATH);
  app::FractureOutcome outcome = session.FractureSampled(app::MakeRockMesh(), seeds, 0.0, {});
  std::vector<app::Fragment> fragments;
  for (app::SceneFragment& raw : outcome.fragments) fragments.push_back(app::WeldedFragment(std::move(raw)));
  return fragments;
}

TEST(LeanFragments, ClosedFragmentsKeepTheirVolumeWithFewerTrianglesOnAnyThreadCount) {
  const std::vector<app::Fragment> raw = RockFragments(60);
  ASSERT_GE(raw.size(), 50u);
  std::vector<app::Fragment> lean = raw;
  const app::LeanSummary summary = app::MakeFragmentsLean(lean, 1);
  EXPECT_EQ(summary.changed + summary.unchanged, static_cast<int>(raw.size()));
  EXPECT_GE(summary.changed, static_cast<int>(raw.size()) * 9 / 10);
  EXPECT_LT(summary.trianglesAfter * 10, summary.trianglesBefore * 9);  // the rock is mostly its own surface
  for (size_t k = 0; k < raw.size(); ++k) {
    EXPECT_EQ(lean[k].seedIndex, raw[k].seedIndex);
    EXPECT_EQ(lean[k].capFlags.size(), lean[k].mesh.triangles.size());
    if (!app::IsClosed(raw[k].mesh)) continue;
    EXPECT_TRUE(app::IsClosed(lean[k].mesh)) << "fragment " << k;
    const double volume = app::SignedVolume(raw[k].mesh);
    EXPECT_NEAR(app::SignedVolume(lean[k].mesh), volume, 1e-8 * std::abs(volume)) << "fragment " << k;
  }
  std::vector<app::Fragment> threaded = raw;
  app::MakeFragmentsLean(threaded, 4);
  for (size_t k = 0; k < raw.size(); ++k) {
    EXPECT_EQ(threaded[k].mesh.points, lean[k].mesh.points) << k;
    EXPECT_EQ(threaded[k].mesh.triangles, lean[k].mesh.triangles) << k;
    EXPECT_EQ(threaded[k].capFlags, lean[k].capFlags) << k;
  }
}

}  // namespace
