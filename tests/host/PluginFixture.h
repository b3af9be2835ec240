// A test fixture with the plug-in registered in-process (its objects are linked
// into the test) and the host's messages kept quiet but recorded.
#pragma once

#include <gtest/gtest.h>

#include "headless/Graph.h"
#include "headless/Messages.h"
#include "headless/Modules.h"
#include "headless/Scene.h"
#include "host/Plugin.h"

class PluginFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Scene::Instance().Clear();
    headless::SetMessageEcho(false);
    headless::ClearMessages();
    ASSERT_TRUE(initializePlugin(plugin_));
  }
  void TearDown() override {
    headless::Scene::Instance().Clear();
    headless::Registry::Instance().DropRegistrationsOf(plugin_.impl());
    headless::SetMessageEcho(true);
  }

  // The messages of one kind shown since SetUp.
  static std::vector<std::string> Shown(headless::MessageKind kind) {
    std::vector<std::string> texts;
    for (const auto& m : headless::Messages()) {
      if (m.kind == kind) texts.push_back(m.text);
    }
    return texts;
  }

  MObject plugin_ = headless::NewPluginObject("Klastor");
};
