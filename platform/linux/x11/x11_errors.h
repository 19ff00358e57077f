#pragma once

#include <string>

#include "platform/error.h"

namespace qc::linux_desktop {

// Errors the X11 backend makes itself.
enum class X11ErrorCode : long {
  noDisplay = 1,       // the display cannot be opened
  displayLost = 2,     // the server went away
  windowClosed = 3,    // the captured window no longer exists
  noSuchDisplay = 4,   // no monitor has the requested id
  unsupported = 5,     // an extension the capture needs is missing
  alreadyStarted = 6,  // the stream was started, or stopped, before
  grabFailed = 8,      // the server could not give the pixels of a drawable
  scalingFailed = 9,   // a grabbed image could not be scaled to the configured size
};

inline platform::Error x11Error(X11ErrorCode code, std::string description) {
  return {"QuilloryCapture.X11", static_cast<long>(code), std::move(description)};
}

}  // namespace qc::linux_desktop
