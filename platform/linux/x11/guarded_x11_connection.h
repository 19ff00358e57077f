#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <mutex>

#include "platform/linux/x11/x11_connection.h"

namespace qc::linux_desktop {

// Keeps Xlib from ending the process when a display's server goes away, and
// notes the loss instead. Declare it before the connection it watches, so it
// outlives the connection's closing. Used on the connection's thread.
class ConnectionLossWatch {
 public:
  ConnectionLossWatch() = default;
  ~ConnectionLossWatch();
  ConnectionLossWatch(const ConnectionLossWatch&) = delete;
  ConnectionLossWatch& operator=(const ConnectionLossWatch&) = delete;

  // Watches display from now on (and forgets the one watched before).
  void watch(Display* display);
  bool lost() const { return lost_; }

 private:
  Display* display_ = nullptr;
  bool lost_ = false;  // set by Xlib's I/O error handling
};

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
  ConnectionLossWatch loss_;  // guarded by mutex_
  X11Connection connection_;  // guarded by mutex_
};

}  // namespace qc::linux_desktop
