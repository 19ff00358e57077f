#pragma once

#include "platform/main_queue.h"
#include "platform/platform.h"

namespace qc {

// The whole program: parses the command line, runs the chosen mode on the
// given platform and yields the exit status. mainQueue runs on the calling
// thread, which is the main thread.
int runQuilloryCapture(int argc, char** argv, platform::Platform& platform,
                       platform::MainQueue& mainQueue);

}  // namespace qc
