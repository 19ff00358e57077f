#pragma once

#include <functional>
#include <memory>

#include "platform/input_events.h"
#include "platform/result.h"

namespace qc::platform {

// A listen-only, system-wide tap of the desktop's input. It delivers events on
// the main thread from the moment it is started until it is destroyed; no
// event reaches the callback after destruction.
class InputTap {
 public:
  virtual ~InputTap() = default;
};

class InputTaps {
 public:
  virtual ~InputTaps() = default;
  using Callback = std::function<void(const InputEvent& event)>;
  // The tap, listening; or why the desktop gives none (no extension for it,
  // refused by the server, a desktop that never shows its input to clients).
  virtual Result<std::unique_ptr<InputTap>> startTap(Callback callback) = 0;
};

}  // namespace qc::platform
