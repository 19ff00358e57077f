#include "app/quillory_capture.h"

#include <unistd.h>

#include <chrono>
#include <csignal>

#include "app/command_line_options.h"
#include "app/permission_checks.h"
#include "app/program_version.h"
#include "app/record_mode.h"
#include "app/shutdown_signals.h"
#include "app/window_listing.h"
#include "output/standard_streams.h"

namespace qc {
namespace {

int outputRequired() {
  output::logLine("QuilloryCapture: --output <path> is required\n");
  return 1;
}

int runMode(int argc, char** argv, platform::Platform& platform, platform::MainQueue& mainQueue,
            pid_t parent) {
  if (argc <= 1) return outputRequired();
  const CommandLineOptions options = parseCommandLine(argc, argv);
  const Mode mode = selectMode(options);
  if (options.windowId == platform::kPickedWindowId) {
    platform.permissions().scopeScreenAccess(platform::ScreenAccessScope::pickedWindow);
  }
  // Only a recording has anything to finish; the other modes end at once.
  if (mode != Mode::record) unblockShutdownSignals();
  switch (mode) {
    case Mode::checkScreenAccess:
      return runCheckScreenAccessMode(platform);
    case Mode::requestScreenAccess:
      return runRequestScreenAccessMode(platform);
    case Mode::listWindows:
      return runListWindowsMode(platform);
    case Mode::record:
      platform.prepareRecording();
      return runRecordMode(options, platform, mainQueue, parent);
    case Mode::version:
      return runVersionMode();
    case Mode::outputRequired:
      break;
  }
  return outputRequired();
}

}  // namespace

int runQuilloryCapture(int argc, char** argv, platform::Platform& platform,
                       platform::MainQueue& mainQueue) {
  const pid_t parent = ::getppid();
  // A parent that closed its end of a pipe makes writes fail instead.
  std::signal(SIGPIPE, SIG_IGN);
  const int status = runMode(argc, argv, platform, mainQueue, parent);
  output::finishStandardStreams(std::chrono::steady_clock::now() + std::chrono::seconds(1));
  return status;
}

}  // namespace qc
