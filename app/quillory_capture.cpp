#include "app/quillory_capture.h"

#include "app/command_line_options.h"
#include "app/permission_checks.h"
#include "app/program_version.h"
#include "app/record_mode.h"
#include "app/window_listing.h"
#include "output/standard_streams.h"

namespace qc {
namespace {

int outputRequired() {
  output::logLine("QuilloryCapture: --output <path> is required\n");
  return 1;
}

}  // namespace

int runQuilloryCapture(int argc, char** argv, platform::Platform& platform,
                       platform::MainQueue& mainQueue) {
  if (argc <= 1) return outputRequired();
  const CommandLineOptions options = parseCommandLine(argc, argv);
  switch (selectMode(options)) {
    case Mode::checkScreenAccess:
      return runCheckScreenAccessMode(platform);
    case Mode::requestScreenAccess:
      return runRequestScreenAccessMode(platform);
    case Mode::listWindows:
      return runListWindowsMode(platform);
    case Mode::record:
      return runRecordMode(options, platform, mainQueue);
    case Mode::version:
      return runVersionMode();
    case Mode::outputRequired:
      break;
  }
  return outputRequired();
}

}  // namespace qc
