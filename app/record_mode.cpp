#include "app/record_mode.h"

#include "app/permission_checks.h"
#include "output/standard_streams.h"

namespace qc {

int runRecordMode(const CommandLineOptions&, platform::Platform& platform, platform::MainQueue&) {
  if (!ensureScreenCapturePermission(platform.permissions())) return 1;
  showAccessibilityNotice(platform.permissions());
  output::logLine("[QuilloryCapture] recording is not available in this build yet\n");
  return 1;
}

}  // namespace qc
