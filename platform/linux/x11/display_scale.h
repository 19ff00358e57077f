#pragma once

#include <X11/Xlib.h>

namespace qc::linux_desktop {

// Pixels per point of the display: the Xft.dpi resource over 96, 1 when unset.
double pixelsPerPoint(Display* display);

}  // namespace qc::linux_desktop
