#include "app/shutdown_signals.h"

#include <pthread.h>

#include <asio/read.hpp>
#include <csignal>

#include "output/standard_streams.h"
#include "platform/stop_signals.h"

namespace qc {
namespace {

sigset_t shutdownSignals() {
  return platform::stopSignals();
}

}  // namespace

void blockShutdownSignals() {
  const sigset_t set = shutdownSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void unblockShutdownSignals() {
  const sigset_t set = shutdownSignals();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

bool shutdownSignalPending() {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  const sigset_t watched = shutdownSignals();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    if (sigismember(&watched, signal) == 1 && sigismember(&pending, signal) == 1) return true;
  }
  return false;
}

ShutdownSignalWatch::ShutdownSignalWatch(platform::MainQueue& mainQueue,
                                         std::function<void()> onSignal)
    : descriptor_(mainQueue.context()), onSignal_(std::move(onSignal)) {
  // Already so in every thread made after main blocked them; this covers the
  // main thread of a caller that did not.
  blockShutdownSignals();
  const sigset_t set = shutdownSignals();
  const int fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd < 0) {
    output::log(output::LogSource::program, "warning: SIGINT and SIGTERM cannot be watched\n");
    unblockShutdownSignals();
    return;
  }
  descriptor_.assign(fd);
  awaitSignal();
}

void ShutdownSignalWatch::awaitSignal() {
  asio::async_read(descriptor_, asio::buffer(&received_, sizeof received_),
                   [this](const std::error_code& error, size_t) {
                     if (error) return;
                     onSignal_();
                     awaitSignal();
                   });
}

}  // namespace qc
