// Listener side of MProgressWindow in the headless host.
#pragma once

#include <functional>
#include <string>

namespace headless {

struct ProgressState {
  bool active = false;
  int minValue = 0;
  int maxValue = 100;
  int value = 0;
  std::string title;
  std::string status;
};

// Called after every change of the progress state; an empty function removes it.
void SetProgressListener(std::function<void(const ProgressState&)> listener);
const ProgressState& CurrentProgress();

}  // namespace headless
