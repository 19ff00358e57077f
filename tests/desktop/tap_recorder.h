#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/input_tap.h"
#include "platform/main_queue.h"
#include "support/virtual_desktop.h"

namespace qc::test {

// Positions no test moves to otherwise: a move to one of them marks the end
// of a run. Runs alternate between them, so the pointer always moves.
inline constexpr int kSentinelCoordinates[] = {1, 2};

// Collects what one tap delivers while commands drive the virtual desktop.
class TapRecorder {
 public:
  TapRecorder(platform::MainQueue& queue, platform::InputTaps& taps) : queue_(queue) {
    auto started =
        taps.startTap([this](const platform::InputEvent& event) { events_.push_back(event); });
    if (started) {
      tap_ = std::move(started).value();
    } else {
      failure_ = started.error().description;
    }
  }

  bool started() const { return tap_ != nullptr; }
  // Why the tap did not start; empty when it did.
  const std::string& failure() const { return failure_; }
  const std::vector<platform::InputEvent>& events() const { return events_; }
  // Stops the tap; nothing is delivered after.
  void release() { tap_.reset(); }

  // Serves the queue until the tap delivered a move to the sentinel, or ~10 s.
  // True when the sentinel came; the sentinel itself is not kept.
  bool serveUntilSentinel(int sentinel) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      queue_.runFor(std::chrono::milliseconds(20));
      for (auto it = events_.begin(); it != events_.end(); ++it) {
        if (it->kind == platform::InputEvent::Kind::pointerMoved && it->location.x == sentinel &&
            it->location.y == sentinel) {
          events_.erase(it, events_.end());
          return true;
        }
      }
    }
    return false;
  }

  // Serves the queue until the tap delivered at least count events, or ~10 s.
  bool serveUntilCount(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (events_.size() < count && std::chrono::steady_clock::now() < deadline) {
      queue_.runFor(std::chrono::milliseconds(20));
    }
    return events_.size() >= count;
  }

  // Runs the commands on the desktop, ends with a move to the sentinel, and
  // returns what the tap delivered before it.
  std::vector<platform::InputEvent> record(VirtualDesktop& desktop,
                                           const std::vector<std::vector<std::string>>& commands) {
    events_.clear();
    for (const auto& command : commands) desktop.run(command);
    static int runs = 0;
    const int sentinel = kSentinelCoordinates[runs++ % 2];
    desktop.run({"xdotool", "mousemove", std::to_string(sentinel), std::to_string(sentinel)});
    serveUntilSentinel(sentinel);
    return events_;
  }

 private:
  platform::MainQueue& queue_;
  std::vector<platform::InputEvent> events_;
  std::string failure_;
  std::unique_ptr<platform::InputTap> tap_;
};

}  // namespace qc::test
