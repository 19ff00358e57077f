#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <mutex>

#include "platform/linux/x11/x11_connection.h"

namespace qc::linux_desktop {

// A connection that a thread-safe service uses from any thread, one call at a
// time. It opens on first use and again after the server went away.
class GuardedX11Connection {
 public:
  GuardedX11Connection() = default;
  GuardedX11Connection(const GuardedX11Connection&) = delete;
  GuardedX11Connection& operator=(const GuardedX11Connection&) = delete;

  // Runs use with the display under the lock; false when no display is
  // reachable or the server went away meanwhile.
  bool with(const std::function<void(Display*)>& use);

 private:
  std::mutex mutex_;
  X11Connection connection_;  // guarded by mutex_
};

}  // namespace qc::linux_desktop
