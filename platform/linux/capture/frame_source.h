#pragma once

#include <X11/Xlib.h>

#include <optional>

#include "platform/error.h"
#include "platform/linux/capture/server_image.h"

namespace qc::linux_desktop {

// What a capture stream grabs on its own connection: a monitor, a monitor
// without some windows, or one window. Used on the capture thread only.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // Each event read from the connection.
  virtual void handleEvent(const XEvent& event) = 0;
  // Set once the content is gone for good.
  virtual std::optional<platform::Error> failure() const = 0;
  // The content, grabbed afresh, when it changed since the last call; none
  // when it did not change or cannot be shown rightly now, so the last image
  // stands (a change not grabbed is grabbed at a later call).
  virtual const ServerImage* grabIfChanged() = 0;
  // Reads the content once before the recording starts, so that its first
  // grab costs what later ones do (the server's first write into fresh shared
  // memory is slow); the next grabIfChanged still grabs.
  virtual void warmUp() = 0;
};

}  // namespace qc::linux_desktop
