#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>

namespace qc::linux_desktop {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// One connection to the X server. Each service that needs one opens its own,
// so no connection is shared between threads.
using X11Connection = std::unique_ptr<Display, DisplayCloser>;

// Opens the display named by $DISPLAY; none when no server is reachable.
X11Connection openX11Connection();

// Collects the X errors raised on one connection between its construction and
// its destruction, instead of Xlib's default handler ending the process.
class X11ErrorTrap {
 public:
  explicit X11ErrorTrap(Display* display);
  ~X11ErrorTrap();
  X11ErrorTrap(const X11ErrorTrap&) = delete;
  X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

  // Syncs with the server; the first error code seen since construction, or none.
  std::optional<int> error();

 private:
  Display* display_;
  std::optional<int> previousError_;
};

}  // namespace qc::linux_desktop
