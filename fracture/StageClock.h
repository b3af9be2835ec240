// Adds the time between two calls to a stage counter; does nothing without one.
#pragma once

#include <chrono>

class StageClock {
 public:
  explicit StageClock(bool enabled) : enabled_(enabled) {
    if (enabled_) last_ = std::chrono::steady_clock::now();
  }

  // Starts the next lap now, dropping the time since the previous one.
  void Restart() {
    if (enabled_) last_ = std::chrono::steady_clock::now();
  }

  // Adds the seconds since construction or the previous Lap to *counter.
  void Lap(double* counter) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    *counter += std::chrono::duration<double>(now - last_).count();
    last_ = now;
  }

 private:
  bool enabled_;
  std::chrono::steady_clock::time_point last_;
};
