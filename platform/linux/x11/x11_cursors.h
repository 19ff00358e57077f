#pragma once

#include <memory>

#include "platform/cursors.h"

namespace qc::linux_desktop {

// Cursor shapes through XFixes and the cursor theme (libXcursor), and the
// pointer position, on a connection of their own opened on first use. Main
// thread only.
std::unique_ptr<platform::Cursors> makeX11Cursors();

}  // namespace qc::linux_desktop
