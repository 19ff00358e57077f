#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrender.h>

namespace qc::linux_desktop {

// Draws a redirected top-level window's own pixels (its composite pixmap,
// border included) into target, whose origin lies at (originX, originY) in
// root coordinates. Windows with an alpha channel are blended over what is
// there. Does nothing for a window that is not viewable.
void paintWindow(Display* display, Window window, Picture target, int originX, int originY);

}  // namespace qc::linux_desktop
