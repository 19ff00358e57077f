#pragma once

#include <memory>

#include "platform/desktop_session.h"

namespace qc::linux_desktop {

// Nothing to connect to until a service needs it; describes the session.
std::unique_ptr<platform::DesktopSession> makeWaylandDesktopSession();

}  // namespace qc::linux_desktop
