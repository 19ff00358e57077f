#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <memory>
#include <optional>

namespace qc::linux_desktop {

// One connection to the X server, watched from the moment it opens: when the
// server goes away, Xlib's I/O error handling marks it lost instead of ending
// the process. Each service opens its own, so no connection is used by two
// threads at once; lost() may be asked from any thread.
class X11Connection {
 public:
  X11Connection() = default;
  ~X11Connection() { reset(); }
  X11Connection(X11Connection&& other) noexcept = default;
  X11Connection& operator=(X11Connection&& other) noexcept;

  Display* get() const { return state_ ? state_->display : nullptr; }
  explicit operator bool() const { return state_ != nullptr; }
  // True once the server went away; every later call on the display fails quietly.
  bool lost() const { return state_ && state_->lost.load(); }
  // Closes the connection.
  void reset();

 private:
  friend X11Connection openX11Connection();
  // On the heap: Xlib keeps its address for the whole life of the display.
  struct State {
    Display* display = nullptr;
    std::atomic<bool> lost{false};
  };
  std::unique_ptr<State> state_;
};

// Opens the display named by $DISPLAY; none when no server is reachable.
X11Connection openX11Connection();

// A protocol error as the server reported it.
struct X11ProtocolError {
  int errorCode = 0;
  int requestCode = 0;  // major opcode
  int minorCode = 0;
  unsigned long resource = 0;
};

// Collects the protocol errors raised on one connection while it lives, on
// the thread that made it. Traps nest: an inner trap takes its display's
// errors and hands the outer one back on destruction. Errors that no trap
// takes are reported once per kind as a process notice.
class X11ErrorTrap {
 public:
  explicit X11ErrorTrap(Display* display);
  ~X11ErrorTrap();
  X11ErrorTrap(const X11ErrorTrap&) = delete;
  X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

  // Syncs with the server; the first error seen since construction, or none.
  std::optional<X11ProtocolError> error();

 private:
  friend struct X11ErrorHandling;

  Display* display_;
  X11ErrorTrap* outer_;  // the trap this one covers on the same thread
  std::optional<X11ProtocolError> first_;
};

}  // namespace qc::linux_desktop
