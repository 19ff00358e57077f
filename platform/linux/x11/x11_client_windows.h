#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <vector>

#include "platform/linux/pixel_rect.h"

namespace qc::linux_desktop {

struct ClientWindowOptions {
  bool includeDesktop = true;  // windows of type _NET_WM_WINDOW_TYPE_DESKTOP
};

// The shown application windows, front to back: the window manager's stacking
// list when there is one, else the viewable top-levels.
std::vector<Window> clientWindowsFrontToBack(Display* display, ClientWindowOptions options);

// The child of the root that holds the window: the window manager's frame, or
// the window itself. None when the window does not exist.
std::optional<Window> topLevelOf(Display* display, Window window);

// The window's frame in root coordinates: the client area grown by its border
// and by _NET_FRAME_EXTENTS. None when the window does not exist.
std::optional<PixelRect> frameRect(Display* display, Window client);

}  // namespace qc::linux_desktop
