#pragma once

#include <optional>
#include <vector>

#include "platform/linux/wayland/portal_screen_cast.h"
#include "platform/linux/wayland/stream_placement.h"
#include "platform/linux/wayland/wayland_outputs.h"

namespace qc::linux_desktop {

// Where the portal's stream lies: the position and size the portal gives
// (else those of the output that holds it), from the top-left corner of the
// primary display, the first output, as the screens list it; the scale of the
// output that holds it.
StreamPlacement placeScreenCastStream(const ScreenCastStream& stream,
                                      const std::vector<WaylandOutput>& outputs);

// The whole output the portal's stream shows: the one at the stream's
// position, of its size (logical or in pixels, as portals differ). None when
// the portal gives no position or size, or the stream shows anything else
// (a window, a part of an output).
std::optional<WaylandOutput> outputShownBy(const ScreenCastStream& stream,
                                           const std::vector<WaylandOutput>& outputs);

}  // namespace qc::linux_desktop
