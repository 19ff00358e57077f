#pragma once

#include "app/command_line_options.h"
#include "platform/main_queue.h"
#include "platform/platform.h"

namespace qc {

// Records until a signal ends the process; returns only when the permission
// gate fails (1) or the main queue stops (0).
int runRecordMode(const CommandLineOptions& options, platform::Platform& platform,
                  platform::MainQueue& mainQueue);

}  // namespace qc
