#pragma once

namespace qc::linux_desktop {

// A rectangle in whole pixels: of the root window on X11, of a shared frame
// on Wayland.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

}  // namespace qc::linux_desktop
