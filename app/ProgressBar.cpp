// Progress bar drawing.
#include "app/ProgressBar.h"

#include <algorithm>
#include <unistd.h>

namespace app {

// For 7 of 9 and width 30, 7 * 30 / 9 gives 23 '#' and 7 '-'. Rounding down fills the bar only
// when done equals total; a total of 0 leaves it empty. barWidth must not be negative.
std::string FormatProgressLine(const std::string& label, int done, int total, double seconds, int barWidth) {
  total = std::max(total, 0);
  done = std::clamp(done, 0, total);
  const int filled = total > 0 ? static_cast<int>(static_cast<long long>(done) * barWidth / total) : 0;
  std::string line = label + " [" + std::string(static_cast<size_t>(filled), '#') +
                     std::string(static_cast<size_t>(barWidth - filled), '-') + "] ";
  char numbers[96];
  std::snprintf(numbers, sizeof numbers, "%d/%d cells  %.1fs", done, total, seconds);
  return line + numbers;
}

ProgressBar::ProgressBar(std::FILE* stream, bool enabled, std::string label)
    : stream_(stream), enabled_(enabled), label_(std::move(label)), start_(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Update(int done, int total) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // The first call passes because drawn_ is still false.
  if (drawn_ && done < total && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  // The escape sequence erases what a longer earlier line left behind.
  std::fprintf(stream_, "\r%s\x1b[K", FormatProgressLine(label_, done, total, seconds).c_str());
  std::fflush(stream_);
  drawn_ = true;
}

void ProgressBar::Finish() {
  // Clearing drawn_ below makes a second call harmless, such as the destructor's after an explicit
  // Finish.
  if (!drawn_) return;
  std::fputc('\n', stream_);
  std::fflush(stream_);
  drawn_ = false;
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

}  // namespace app
