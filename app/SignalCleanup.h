// Files to remove if the process is stopped by a signal.
//
// A temporary file is only ever a half-written output: when SIGINT, SIGTERM,
// SIGHUP or SIGPIPE ends the tool, the handler unlinks every path still
// registered and then raises the signal again with its default action, so the
// caller sees the process end by that signal as usual. The handler only reads
// a fixed table of atomic pointers and calls unlink, signal and raise, all
// async-signal-safe. Paths may be registered and forgotten from any thread.
#pragma once

#include <string>

namespace app {

// Installs the handler for the four signals, leaving alone any the process was
// started with ignored (nohup, background jobs). Call once, early in main.
void InstallSignalCleanup();

// Registers path for removal; returns its slot, or -1 when the table is full
// (the path is then not removed on a signal, nothing else changes).
int RemoveOnSignal(const std::string& path);

// The path of slot (from RemoveOnSignal; -1 is ignored) is no longer removed.
void ForgetRemoveOnSignal(int slot);

}  // namespace app
