// The terminal progress bar shown on standard error while cells are fractured.
//
// One line, redrawn in place: a bar, cells done / total and the elapsed time.
// Redraws are limited to ten a second (the last cell always draws), and the
// line is ended when the work ends. Disabled bars (--quiet, or standard error
// not a terminal) print nothing.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace app {

// The line without the carriage return; done is clamped to 0..total.
std::string FormatProgressLine(const std::string& label, int done, int total, double seconds, int barWidth = 30);

class ProgressBar {
 public:
  ProgressBar(std::FILE* stream, bool enabled, std::string label);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Update(int done, int total);
  // Ends the line if anything was drawn.
  void Finish();

 private:
  std::FILE* stream_;
  bool enabled_;
  bool drawn_ = false;
  std::string label_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

// True when the stream is a terminal.
bool IsTerminal(std::FILE* stream);

}  // namespace app
