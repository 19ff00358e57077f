#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

namespace qc::linux_desktop {

// One RandR monitor, in root-window pixels.
struct X11Monitor {
  uint32_t id = 0;  // stable while the monitor exists: its first output, else its name atom
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool primary = false;
};

// The active monitors in the server's order; the whole root window as one
// monitor when RandR is missing. Never empty.
std::vector<X11Monitor> readMonitors(Display* display);

// The monitor marked primary; the first one when none is, since that is where
// new windows appear.
const X11Monitor& primaryMonitor(const std::vector<X11Monitor>& monitors);

}  // namespace qc::linux_desktop
