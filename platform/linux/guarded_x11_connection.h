#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <mutex>

#include "platform/linux/x11_connection.h"

namespace qc::linux_desktop {

// A connection that a thread-safe service uses from any thread, one call at a
// time. It opens on first use and again after the server went away, and a lost
// server never ends the process.
class GuardedX11Connection {
 public:
  GuardedX11Connection() = default;
  GuardedX11Connection(const GuardedX11Connection&) = delete;
  GuardedX11Connection& operator=(const GuardedX11Connection&) = delete;

  // Runs use with the display under the lock; false when no display is reachable.
  bool with(const std::function<void(Display*)>& use);

 private:
  std::mutex mutex_;
  X11Connection connection_;  // guarded by mutex_
  bool lost_ = false;         // guarded by mutex_; set by Xlib's I/O error exit handler
};

// Keeps Xlib from ending the process when this display's server goes away;
// *lost becomes true instead.
void survivesConnectionLoss(Display* display, bool* lost);

}  // namespace qc::linux_desktop
