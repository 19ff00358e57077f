#pragma once

#include <signal.h>

namespace qc::platform {

// The signals that stop a recording and finish its file: SIGINT, SIGTERM, and
// SIGHUP (a closed terminal) unless the process started with it ignored, as
// under nohup, which asks to record on.
sigset_t stopSignals();

}  // namespace qc::platform
