#pragma once

#include <memory>

#include "platform/permissions.h"

namespace qc::linux_desktop {

// X11 has no consent dialog: screen capture is granted when the display opens
// and a grab of its root window succeeds, so a request answers the same way.
// Input may be observed when the RECORD or XInput 2 extension is there.
std::unique_ptr<platform::Permissions> makeX11Permissions();

}  // namespace qc::linux_desktop
