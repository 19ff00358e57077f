#pragma once

#include <sys/signalfd.h>
#include <asio/posix/stream_descriptor.hpp>
#include <functional>

#include "platform/main_queue.h"

namespace qc {

// The stop signals (SIGINT, SIGTERM, SIGHUP: platform/stop_signals.h) never
// interrupt a thread: they stay blocked in every thread and are read from a
// descriptor on the main queue. No thread can take such a signal and lose it
// (ThreadSanitizer defers handlers and dropped one that came while a thread was
// busy), and nothing runs in signal context.

// Blocks the stop signals in the calling thread. Called first in main, before any
// thread starts, so that every thread inherits the mask.
void blockShutdownSignals();
// Lets the stop signals end the process again, as they do by default, for the
// modes that never watch for them. Main thread.
void unblockShutdownSignals();
// True when a stop signal waits, blocked, to be read.
bool shutdownSignalPending();

// Calls onSignal on the main queue for each stop signal, from
// construction until destruction.
class ShutdownSignalWatch {
 public:
  ShutdownSignalWatch(platform::MainQueue& mainQueue, std::function<void()> onSignal);
  ShutdownSignalWatch(const ShutdownSignalWatch&) = delete;
  ShutdownSignalWatch& operator=(const ShutdownSignalWatch&) = delete;

 private:
  void awaitSignal();

  asio::posix::stream_descriptor descriptor_;
  std::function<void()> onSignal_;
  signalfd_siginfo received_{};
};

}  // namespace qc
