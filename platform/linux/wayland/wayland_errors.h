#pragma once

#include <cstdint>
#include <string>

#include "platform/error.h"

namespace qc::linux_desktop {

// Errors the Wayland backend makes itself.
enum class WaylandErrorCode : long {
  noPipeWire = 1,       // the PipeWire daemon cannot be reached
  noSuchNode = 2,       // the stream's node does not exist
  streamEnded = 3,      // the node, the stream or the daemon went away
  alreadyStarted = 4,   // the stream was started before
  sessionClosed = 5,    // the screen-cast session was closed
  noCompositor = 6,     // the Wayland display cannot be reached
  noWindowManager = 7,  // sway's IPC socket cannot be used
  noWindowSource = 8,   // a window on its own cannot be recorded here

  // The window to record does not exist (any more).
  windowClosed = 9,
  // The window lies on another output than the one shared.
  windowElsewhere = 10,
  // The compositor gave no copy of the shared output.
  noScreenCopy = 11,
};

inline constexpr const char* kWaylandErrorDomain = "QuilloryCapture.Wayland";

inline platform::Error waylandError(WaylandErrorCode code, std::string description) {
  return {kWaylandErrorDomain, static_cast<long>(code), std::move(description)};
}

inline bool isWaylandError(const platform::Error& error, WaylandErrorCode code) {
  return error.domain == kWaylandErrorDomain && error.code == static_cast<long>(code);
}

// A recorded window closed, in the words an X11 window's end has.
inline platform::Error windowClosedError(uint32_t windowId) {
  return waylandError(WaylandErrorCode::windowClosed,
                      "The captured window " + std::to_string(windowId) + " was closed");
}

}  // namespace qc::linux_desktop
