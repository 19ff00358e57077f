#pragma once

#include <memory>

#include "platform/desktop_session.h"

namespace qc::linux_desktop {

// The process's connection to the X server, opened when asked or on first use
// and kept open.
std::unique_ptr<platform::DesktopSession> makeX11DesktopSession();

}  // namespace qc::linux_desktop
