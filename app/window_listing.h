#pragma once

#include "output/records.h"
#include "platform/platform.h"

namespace qc {

// {"windows": {"<number>": entry, ...}} for the windows on screen now.
output::Record windowDocument(platform::WindowList& windowList,
                              platform::RunningApplications& applications,
                              platform::Screens& screens);

// --list-windows: writes the window document as one line; yields the exit
// status.
int runListWindowsMode(platform::Platform& platform);

}  // namespace qc
