#pragma once

#include <memory>

#include "platform/linux/wayland/picked_window.h"
#include "platform/window_list.h"

namespace qc::linux_desktop {

// The windows of a Wayland session: those sway's IPC shows, and, where the
// portal offers windows as sources, the window the user picks in the
// desktop's dialog as platform::kPickedWindowId, which only a recording of it
// asks for (it is never listed).
std::unique_ptr<platform::WindowList> makeWaylandWindowList(
    std::shared_ptr<PickedWindow> pickedWindow);

}  // namespace qc::linux_desktop
