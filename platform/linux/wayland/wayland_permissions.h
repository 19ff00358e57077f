#pragma once

#include <memory>

#include "platform/permissions.h"

namespace qc::linux_desktop {

// Screen capture on Wayland is granted through the ScreenCast portal: the
// restore token it returned is the grant, so a preflight asks nobody (a
// token is stored and the portal answers) and a request runs the portal's
// selection once and keeps its fresh token. No Wayland protocol lets a
// client observe the session's input, so that is never granted.
std::unique_ptr<platform::Permissions> makeWaylandPermissions();

// Nothing to connect to until a service needs it; describes the session.
std::unique_ptr<platform::Application> makeWaylandApplication();

}  // namespace qc::linux_desktop
