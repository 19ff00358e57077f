#pragma once

#include <memory>

#include "platform/permissions.h"

namespace qc::linux_desktop {

// X11 has no consent dialog: screen capture is granted when the display opens
// and a grab of its root window succeeds, so a request answers the same way.
// Input may be observed when the RECORD or XInput 2 extension is there.
std::unique_ptr<platform::Permissions> makeX11Permissions();

// The process's connection to the X server, opened when asked or on first use
// and kept open.
std::unique_ptr<platform::Application> makeX11Application();

}  // namespace qc::linux_desktop
