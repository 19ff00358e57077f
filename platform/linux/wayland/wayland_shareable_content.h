#pragma once

#include <memory>

#include "platform/shareable_content.h"

namespace qc::linux_desktop {

// What a Wayland session offers for capture: its outputs as displays and, on
// sway, its views as windows (none elsewhere: there the portal picks them).
std::unique_ptr<platform::ShareableContentProvider> makeWaylandShareableContent();

}  // namespace qc::linux_desktop
