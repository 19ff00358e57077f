#pragma once

#include <sys/types.h>

#include "app/command_line_options.h"
#include "platform/main_queue.h"
#include "platform/platform.h"

namespace qc {

// Records until a signal or the parent's end stops the process; returns only
// when the permission gate fails (1) or the main queue stops (0). parent: the
// parent's process id as read when the process started.
int runRecordMode(const CommandLineOptions& options, platform::Platform& platform,
                  platform::MainQueue& mainQueue, pid_t parent);

}  // namespace qc
