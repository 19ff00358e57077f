#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrender.h>

#include "platform/linux/capture/top_level_windows.h"

namespace qc::linux_desktop {

// Draws a redirected top-level window's own pixels (its composite pixmap,
// border included) into target, whose origin lies at (originX, originY) in
// root coordinates. Windows with an alpha channel are blended over what is
// there. Only requests are sent: a window that is no longer as described
// raises X errors, which the caller's trap collects.
void paintWindow(Display* display, const TopLevelWindow& window, Picture target, int originX,
                 int originY);

}  // namespace qc::linux_desktop
