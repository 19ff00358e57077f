#pragma once

#include <functional>
#include <optional>

#include "platform/geometry.h"

namespace qc::linux_desktop {

// Where the pointer is on the desktop, which input devices never say (they
// report motion only): the moves of the taps, and the positions of their
// clicks and scrolls.
class PointerPositions {
 public:
  virtual ~PointerPositions() = default;
  // The latest position in points (origin top-left of the primary display,
  // y down); none while it is not known.
  virtual std::optional<platform::Point> latest() const = 0;
  // Whether positions come at all: a screen cast shows the pointer.
  virtual bool followed() const = 0;
  // Each new position goes to the handler on the main thread; none stops
  // that. Set on the main thread.
  using MoveHandler = std::function<void(platform::Point)>;
  virtual void setMoveHandler(MoveHandler handler) = 0;
};

}  // namespace qc::linux_desktop
