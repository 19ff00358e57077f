#include "app/record_session.h"

#include <asio/signal_set.hpp>
#include <csignal>
#include <cstdio>
#include <thread>

#include "app/control_lines.h"
#include "app/process_exit.h"
#include "output/standard_streams.h"

namespace qc {

std::shared_ptr<CaptureEngine> gEngine;
std::shared_ptr<EventMonitor> gMonitor;
bool gShutdown = false;

namespace {

// Asio's own handler does the only work in signal context: it notes the
// signal for the main context, where this runs.
void signalHandler(asio::signal_set& signals, platform::MainQueue& mainQueue) {
  signals.async_wait([&signals, &mainQueue](const std::error_code& error, int) {
    if (error) return;
    mainQueue.post([&mainQueue] { performShutdown(mainQueue); });
    signalHandler(signals, mainQueue);
  });
}

}  // namespace

void installSignalHandler(platform::MainQueue& mainQueue) {
  // Lives until the process exits.
  static asio::signal_set signals(mainQueue.context());
  signals.add(SIGTERM);
  signals.add(SIGINT);
  signalHandler(signals, mainQueue);
}

void engineStartCompletion(platform::MainQueue& mainQueue, std::optional<platform::Error> error) {
  if (error) {
    output::logLine("QuilloryCapture start error: %s\n", error->description.c_str());
    exitProcess(1);
  }
  mainQueue.post([] { gMonitor->start(); });
}

void startStdinReader(platform::MainQueue& mainQueue) {
  std::thread([&mainQueue] {
    readControlLines(stdin, [&mainQueue](ControlCommand command) {
      if (command == ControlCommand::pause) {
        mainQueue.post([] {
          gEngine->pause();
          gMonitor->pause();
        });
      } else {
        mainQueue.post([] {
          gEngine->resume();
          gMonitor->resume();
        });
      }
    });
  }).detach();
}

}  // namespace qc
