#include "app/record_mode.h"

#include "app/permission_checks.h"
#include "app/record_session.h"

namespace qc {

int runRecordMode(const CommandLineOptions& options, platform::Platform& platform,
                  platform::MainQueue& mainQueue) {
  if (!ensureScreenCapturePermission(platform.permissions())) return 1;
  showAccessibilityNotice(platform.permissions());
  installSignalHandler(mainQueue);
  platform.application().sharedApplication();
  gEngine =
      std::make_shared<CaptureEngine>(platform, mainQueue, options.displayIndex, options.displayId,
                                      options.hasDisplayId, options.windowId, options.hasWindowId,
                                      options.excludeWindowTitle, *options.outputPath, options.fps);
  gMonitor = std::make_shared<EventMonitor>(platform, mainQueue);
  startStdinReader(mainQueue);
  gEngine->startWithCompletion([&mainQueue](std::optional<platform::Error> error) {
    engineStartCompletion(mainQueue, std::move(error));
  });
  mainQueue.run();
  return 0;
}

}  // namespace qc
