// A test that fractures into the headless scene: the calling thread's arena
// open at the default capacity, the scene emptied afterwards.
#pragma once

#include <gtest/gtest.h>

#include "core/ScratchArena.h"
#include "headless/Scene.h"

namespace fracture_test {

class ArenaSceneTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ScratchArena::Open(ScratchArena::kDefaultCapacity)); }
  void TearDown() override {
    ScratchArena::Close();
    headless::Scene::Instance().Clear();
  }
};

}  // namespace fracture_test
