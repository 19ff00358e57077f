#pragma once

#include "platform/linux/owned_fd.h"

namespace qc::linux_desktop {

// Readable while a stop signal (platform/stop_signals.h) waits for the
// program, which blocks them and reads them once it records; polling it takes neither away. Invalid
// when the kernel gives no descriptor: then nothing ends the wait early.
OwnedFd pendingStopSignals();

}  // namespace qc::linux_desktop
