#pragma once

#include <X11/Xlib.h>

namespace qc::linux_desktop {

// Where the pointer is on the root window, in pixels, and which buttons and
// modifiers are held.
struct PointerState {
  int rootX = 0;
  int rootY = 0;
  unsigned mask = 0;
};

PointerState queryPointer(Display* display);

}  // namespace qc::linux_desktop
