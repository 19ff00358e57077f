#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/geometry.h"

namespace qc::platform {

// Event type numbers of the tap.
enum EventType : uint32_t {
  kEventLeftMouseDown = 1,
  kEventLeftMouseUp = 2,
  kEventRightMouseDown = 3,
  kEventRightMouseUp = 4,
  kEventMouseMoved = 5,
  kEventLeftMouseDragged = 6,
  kEventRightMouseDragged = 7,
  kEventKeyDown = 10,
  kEventKeyUp = 11,
  kEventFlagsChanged = 12,
  kEventScrollWheel = 22,
};

// Modifier flag bits of TapEvent::flags.
enum EventFlags : uint64_t {
  kEventFlagCapsLock = 0x10000,
  kEventFlagShift = 0x20000,
  kEventFlagControl = 0x40000,
  kEventFlagOption = 0x80000,
  kEventFlagCommand = 0x100000,
};

// One tapped input event.
struct TapEvent {
  uint32_t type = 0;
  Point location;       // points, origin top-left of the primary display, y down
  int64_t keyCode = 0;  // key position code (US-layout numbering)
  int64_t autorepeat = 0;  // non-zero for an automatic repeat of a held key
  uint64_t flags = 0;      // modifier flags after the event
  double scrollDeltaAxis1 = 0;  // vertical
  double scrollDeltaAxis2 = 0;  // horizontal
};

// A listen-only, system-wide tap. It delivers events on the main thread once
// added to the main run loop and enabled. Destroying it releases it.
class EventTap {
 public:
  virtual ~EventTap() = default;
  virtual void addToMainRunLoop() = 0;
  virtual void removeFromMainRunLoop() = 0;
  virtual void setEnabled(bool enabled) = 0;
};

class EventTapFactory {
 public:
  virtual ~EventTapFactory() = default;
  using Callback = std::function<void(uint32_t type, const TapEvent& event)>;
  // Events whose type bit (1 << type) is in mask go to callback. None when the
  // tap cannot be created.
  virtual std::unique_ptr<EventTap> createTap(uint64_t eventMask, Callback callback) = 0;
};

}  // namespace qc::platform
