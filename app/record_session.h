#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "capture/capture_engine.h"
#include "input/event_monitor.h"
#include "platform/error.h"
#include "platform/main_queue.h"

namespace qc {

// The one engine and the one monitor of a recording run: set before the main
// queue runs, read afterwards only by tasks on it, released only by the exit.
extern std::shared_ptr<CaptureEngine> gEngine;
extern std::shared_ptr<EventMonitor> gMonitor;
// Set by the first shutdown; main thread only.
extern bool gShutdown;

// Hands every SIGTERM and SIGINT from now on to performShutdown on the main
// queue.
void installSignalHandler(platform::MainQueue& mainQueue);

// Main thread. The first call stops the monitor, then the engine, and exits
// with status 0 once the engine has finished or the shutdown wait ran out;
// later calls do nothing.
void performShutdown(platform::MainQueue& mainQueue);

// Main thread. Stops the engine and calls whenDone once it has finished, or
// 10 seconds after the stop was issued, whichever comes first. The main queue
// keeps serving its tasks in the meantime.
void gracefulShutdown(platform::MainQueue& mainQueue, std::function<void()> whenDone);

// The engine's start completion, on any thread: an error ends the process with
// status 1 at once; success starts the monitor on the main queue.
void engineStartCompletion(platform::MainQueue& mainQueue, std::optional<platform::Error> error);

// Reads control lines from standard input on a thread of its own and posts
// each "pause" or "resume" to the main queue, engine first, then monitor.
void startStdinReader(platform::MainQueue& mainQueue);

}  // namespace qc
