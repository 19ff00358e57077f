#include "app/record_mode.h"

#include "app/permission_checks.h"
#include "app/record_session.h"
#include "app/shutdown_signals.h"
#include "output/standard_streams.h"

namespace qc {

int runRecordMode(const CommandLineOptions& options, platform::Platform& platform,
                  platform::MainQueue& mainQueue, pid_t parent) {
  if (!ensureScreenCapturePermission(platform.permissions())) {
    // Stopped before anything was recorded: ends as a stop does.
    return shutdownSignalPending() ? 0 : 1;
  }
  showAccessibilityNotice(platform.permissions());
  platform.desktopSession().connect();
  if (const std::string session = platform.desktopSession().description(); !session.empty()) {
    output::log(output::LogSource::program, "desktop: %s\n", session.c_str());
  }
  RecordSession session(platform, mainQueue, options, parent);
  session.start();
  mainQueue.run();
  return 0;
}

}  // namespace qc
