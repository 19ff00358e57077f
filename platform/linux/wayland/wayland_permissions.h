#pragma once

#include <memory>

#include "platform/linux/wayland/picked_window.h"
#include "platform/permissions.h"

namespace qc::linux_desktop {

// Screen capture on Wayland is granted through the ScreenCast portal: the
// restore token it returned is the grant, so the check asks nobody (a
// token is stored and the portal answers) and a request runs the portal's
// selection once and keeps its fresh token. No Wayland protocol lets a
// client observe the session's input, so input is granted when the user may
// read the input devices. A window the user picks in the desktop's dialog has
// a grant of its own.
std::unique_ptr<platform::Permissions> makeWaylandPermissions(
    std::shared_ptr<PickedWindow> pickedWindow);

}  // namespace qc::linux_desktop
