#pragma once

#include <memory>

#include "platform/linux/wayland/picked_window.h"
#include "platform/recordable_content.h"

namespace qc::linux_desktop {

// What a Wayland session offers for capture: its outputs as displays and, on
// sway, its views as windows; where the portal offers windows, the one the
// user picks in its dialog, untitled.
std::unique_ptr<platform::RecordableContentQuery> makeWaylandRecordableContent(
    std::shared_ptr<PickedWindow> pickedWindow);

}  // namespace qc::linux_desktop
