// The message log behind MGlobal::display*: what the user was shown, readable by
// tests and tools.
#pragma once

#include <string>
#include <vector>

namespace headless {

enum class MessageKind { kInfo, kWarning, kError };

struct Message {
  MessageKind kind;
  std::string text;
};

const std::vector<Message>& Messages();
void ClearMessages();
// Whether messages are also written to standard error (on by default).
void SetMessageEcho(bool echo);

}  // namespace headless
