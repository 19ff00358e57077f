#include "app/quillory_capture.h"
#include "app/shutdown_signals.h"
#include "output/standard_streams.h"
#include "platform/main_queue.h"
#include "platform/platform.h"
#include "platform/process_notices.h"
#include "platform/thread_scheduling.h"

int main(int argc, char** argv) {
  // The main thread reads the input and writes its records, which take their
  // time when they are made: it must not wait for the encoder's turns.
  qc::platform::preferPromptWakeups();
  qc::blockShutdownSignals();
  qc::platform::setProcessNoticeSink([](const std::string& line) {
    qc::output::log(qc::output::LogSource::program, "%s\n", line.c_str());
  });
  qc::platform::MainQueue mainQueue;
  auto platform = qc::platform::makeDesktopPlatform(mainQueue);
  return qc::runQuilloryCapture(argc, argv, *platform, mainQueue);
}
