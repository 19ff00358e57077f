#pragma once

#include <memory>

#include "platform/screens.h"

namespace qc::linux_desktop {

// The Wayland compositor's outputs as screens, read afresh on each call; the
// main screen is the first output the compositor lists.
std::unique_ptr<platform::Screens> makeWaylandScreens();

}  // namespace qc::linux_desktop
