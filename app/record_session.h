#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "app/command_line_options.h"
#include "app/control_line_watch.h"
#include "app/parent_watch.h"
#include "app/shutdown_signals.h"
#include "capture/capture_engine.h"
#include "input/event_monitor.h"
#include "platform/error.h"
#include "platform/main_queue.h"
#include "platform/platform.h"

namespace qc {

// One recording run: the engine, the input monitor, the watch on control
// lines, the watch on the parent and the shutdown state, from the start until
// the process exits. Made and started on the main thread; every control
// operation on the engine and the monitor runs as a task on the main queue.
class RecordSession {
 public:
  // parent: the parent's process id as read when the process started.
  RecordSession(platform::Platform& platform, platform::MainQueue& mainQueue,
                const CommandLineOptions& options, pid_t parent);
  RecordSession(const RecordSession&) = delete;
  RecordSession& operator=(const RecordSession&) = delete;

  // Hands SIGTERM, SIGINT and the parent's end to performShutdown, starts
  // reading control lines and asks the engine to start.
  void start();

  // Main thread. The first call stops the monitor, then the engine, and exits
  // with status 0 once the engine has finished or the shutdown wait ran out;
  // later calls do nothing.
  void performShutdown();

  // The engine's start completion, on any thread: an error ends the process
  // with status 1 at once, unless a shutdown is already under way; success
  // starts the monitor on the main queue, unless a shutdown came first.
  void engineStartCompletion(std::optional<platform::Error> error);

 private:
  void onControlCommand(ControlCommand command);  // main queue

  platform::MainQueue& mainQueue_;
  const pid_t parent_;
  // Written once here, read afterwards only by tasks on the main queue.
  const std::shared_ptr<CaptureEngine> engine_;
  const std::shared_ptr<EventMonitor> monitor_;
  // Set by the first shutdown on the main thread; read by the start completion.
  std::atomic<bool> shutdown_{false};
  std::optional<ShutdownSignalWatch> signalWatch_;
  std::optional<ParentWatch> parentWatch_;
  std::optional<ControlLineWatch> controlLines_;
};

// Main thread. Stops the engine and calls whenDone once it has finished, or
// 10 seconds after the stop was issued, whichever comes first. The main queue
// keeps serving its tasks in the meantime.
void gracefulShutdown(CaptureEngine& engine, platform::MainQueue& mainQueue,
                      std::function<void()> whenDone);

}  // namespace qc
