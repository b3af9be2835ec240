// The table of paths the signal handler unlinks.
//
// Slots hold heap copies of the paths. A slot is emptied by exchanging its
// pointer for null; the copy is freed only while no handler has started, so a
// handler running on another thread never reads a freed path (the handler sets
// the flag before it reads any slot, the forgetting thread reads the flag
// after it has emptied the slot).
#include "app/SignalCleanup.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace app {
namespace {

// Enough for the temporary files of a --split run at the largest seed count.
constexpr int kSlots = 1 << 17;

std::atomic<const char*> g_paths[kSlots];
std::atomic<int> g_slotsUsed{0};  // slots at or above this were never taken
std::atomic<bool> g_handling{false};
// Slots given back, for reuse; only registration touches them, never the handler.
std::mutex g_freeSlotsMutex;
std::vector<int> g_freeSlots;

static_assert(std::atomic<const char*>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "the signal handler reads these without locks");

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void RemoveAndReraise(int signal) {
  g_handling.store(true);
  const int used = g_slotsUsed.load();
  for (int slot = 0; slot < used; ++slot) {
    if (const char* path = g_paths[slot].load()) unlink(path);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void InstallSignalCleanup() {
  for (const int signal : kSignals) {
    struct sigaction previous;
    if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = RemoveAndReraise;
    sigemptyset(&action.sa_mask);
    for (const int other : kSignals) sigaddset(&action.sa_mask, other);  // one handler run at a time
    sigaction(signal, &action, nullptr);
  }
}

int RemoveOnSignal(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_freeSlotsMutex);
  int slot = g_slotsUsed.load();
  if (!g_freeSlots.empty()) {
    slot = g_freeSlots.back();
    g_freeSlots.pop_back();
  } else if (slot == kSlots) {
    return -1;
  }
  char* copy = new char[path.size() + 1];
  std::memcpy(copy, path.c_str(), path.size() + 1);
  // The path first, then the count that lets the handler's scan reach it.
  g_paths[slot].store(copy);
  if (slot == g_slotsUsed.load()) g_slotsUsed.store(slot + 1);
  return slot;
}

void ForgetRemoveOnSignal(int slot) {
  if (slot < 0) return;
  const char* path = g_paths[slot].exchange(nullptr);
  if (!g_handling.load()) delete[] path;
  std::lock_guard<std::mutex> lock(g_freeSlotsMutex);
  g_freeSlots.push_back(slot);
}

}  // namespace app
