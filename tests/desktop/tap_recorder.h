#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/event_tap.h"
#include "platform/main_queue.h"
#include "support/virtual_desktop.h"

namespace qc::test {

// Every type the tap reports.
inline constexpr uint64_t kAllTapTypes = 0x401cfe;

// Positions no test moves to otherwise: a move to one of them marks the end
// of a run. Runs alternate between them, so the pointer always moves.
inline constexpr int kSentinelCoordinates[] = {1, 2};

// Collects what one tap delivers while commands drive the virtual desktop.
class TapRecorder {
 public:
  TapRecorder(platform::MainQueue& queue, platform::EventTapFactory& taps,
              uint64_t mask = kAllTapTypes)
      : queue_(queue),
        tap_(taps.createTap(mask, [this](uint32_t type, const platform::TapEvent& event) {
          events_.push_back(event);
          events_.back().type = type;
        })) {}

  platform::EventTap* tap() { return tap_.get(); }
  const std::vector<platform::TapEvent>& events() const { return events_; }

  // Serves the queue until the tap delivered a move to the sentinel, or ~10 s.
  // True when the sentinel came; the sentinel itself is not kept.
  bool serveUntilSentinel(int sentinel) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      queue_.runFor(std::chrono::milliseconds(20));
      for (auto it = events_.begin(); it != events_.end(); ++it) {
        if (it->type == platform::kEventMouseMoved && it->location.x == sentinel &&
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
  std::vector<platform::TapEvent> record(VirtualDesktop& desktop,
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
  std::vector<platform::TapEvent> events_;
  std::unique_ptr<platform::EventTap> tap_;
};

}  // namespace qc::test
