#include "app/record_session.h"

#include <unistd.h>

#include "app/process_exit.h"
#include "output/standard_streams.h"

namespace qc {
namespace {

EngineOptions engineOptions(const CommandLineOptions& options) {
  EngineOptions engine;
  engine.displayIndex = options.displayIndex;
  engine.displayId = options.displayId;
  engine.windowId = options.windowId;
  engine.excludeWindowTitle = options.excludeWindowTitle;
  engine.outputPath = options.outputPath.value_or("");
  engine.fps = options.fps;
  return engine;
}

}  // namespace

RecordSession::RecordSession(platform::Platform& platform, platform::MainQueue& mainQueue,
                             const CommandLineOptions& options, pid_t parent)
    : mainQueue_(mainQueue),
      parent_(parent),
      engine_(std::make_shared<CaptureEngine>(platform, mainQueue, engineOptions(options))),
      monitor_(std::make_shared<EventMonitor>(platform, mainQueue)) {}

void RecordSession::start() {
  signalWatch_.emplace(mainQueue_, [this] { performShutdown(); });
  parentWatch_.emplace(mainQueue_, parent_, [this] {
    output::log(output::LogSource::program, "the parent process has gone; stopping\n");
    performShutdown();
  });
  controlLines_.emplace(mainQueue_, STDIN_FILENO,
                        [this](ControlCommand command) { onControlCommand(command); });
  engine_->startWithCompletion(
      [this](std::optional<platform::Error> error) { engineStartCompletion(std::move(error)); });
}

void RecordSession::engineStartCompletion(std::optional<platform::Error> error) {
  if (error) {
    // A start cut short by the shutdown ends as the shutdown does.
    if (shutdown_) return;
    output::logLine("QuilloryCapture start error: %s\n", error->description.c_str());
    exitProcess(1);
  }
  mainQueue_.post([this] {
    if (!shutdown_) monitor_->start();
  });
}

void RecordSession::onControlCommand(ControlCommand command) {
  if (command == ControlCommand::pause) {
    engine_->pause();
    monitor_->pause();
  } else if (command == ControlCommand::resume) {
    engine_->resume();
    monitor_->resume();
  }
}

}  // namespace qc
