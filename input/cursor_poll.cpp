#include <chrono>

#include "input/cursor_classification.h"
#include "input/event_monitor.h"
#include "input/pointer_records.h"

namespace qc {
namespace {

// About thirty polls a second.
constexpr std::chrono::milliseconds kCursorPollInterval{33};

}  // namespace

void EventMonitor::startCursorPoll() {
  std::weak_ptr<EventMonitor> weakMonitor = weak_from_this();
  cursorTimer_ = std::make_unique<platform::RepeatingTimer>(mainQueue_.context(),
                                                            kCursorPollInterval, [weakMonitor] {
                                                              if (auto monitor = weakMonitor.lock())
                                                                monitor->pollCursor();
                                                            });
}

void EventMonitor::pollCursor() {
  if (isPaused_) return;
  const auto current = platform_.cursors().currentSystemCursor();
  if (!current) return;
  const std::string_view type = classifyCursor(platform_.cursors(), *current);
  if (type == lastCursorType_) return;
  lastCursorType_ = type;
  // The pointer location, unlike tap locations, is measured up from the bottom.
  const platform::Point location = platform_.cursors().mouseLocation();
  emitEvent("move", std::nullopt, std::nullopt, std::nullopt, lastCursorType_, location.x,
            location.y);
}

}  // namespace qc
