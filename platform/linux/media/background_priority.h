#pragma once

#include "platform/result.h"

namespace qc::linux_desktop {

// Moves the calling thread, and every thread it starts from now on, behind
// the program's interactive work: encoding may take every idle cycle but
// never holds up the event tap, the main queue or the capture pacing. A thread
// cannot move back.
platform::Result<void> moveThreadToBackground();

}  // namespace qc::linux_desktop
