#pragma once

#include <string>

#include "platform/cursors.h"

namespace qc {

// Follows the shape of the system's cursor and writes a "move" record, at the
// pointer's position, each time its type changes. Main thread only.
class CursorPoll {
 public:
  explicit CursorPoll(platform::Cursors& cursors) : cursors_(cursors) {}

  // Looks at the current cursor once.
  void poll();
  // The type last seen, "default" before any: pointer records carry it.
  const std::string& cursorType() const { return cursorType_; }

 private:
  platform::Cursors& cursors_;
  std::string cursorType_ = "default";
};

}  // namespace qc
