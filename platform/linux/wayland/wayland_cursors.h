#pragma once

#include <memory>

#include "platform/cursors.h"
#include "platform/linux/cursors/cursor_theme.h"
#include "platform/linux/wayland/stream_pointer.h"

namespace qc::linux_desktop {

// Cursor shapes and the pointer position from a screen cast's cursor
// metadata, and the standard cursors of the theme, whose nominal size is
// taken as points. Main thread only.
std::unique_ptr<platform::Cursors> makeWaylandCursors(std::shared_ptr<const StreamPointer> pointer,
                                                      CursorTheme theme);

}  // namespace qc::linux_desktop
