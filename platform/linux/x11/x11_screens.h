#pragma once

#include <memory>

#include "platform/screens.h"

namespace qc::linux_desktop {

// Screens from the RandR monitors: frames in the reported point space (origin
// at the primary monitor's top-left, as window bounds), the primary monitor as
// the main screen, the monitor id as the screen number.
std::unique_ptr<platform::Screens> makeX11Screens();

}  // namespace qc::linux_desktop
