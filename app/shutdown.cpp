#include <algorithm>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <semaphore>

#include "app/process_exit.h"
#include "app/record_session.h"

namespace qc {
namespace {

using namespace std::chrono_literals;

constexpr auto kShutdownWait = 10s;
// How long the exit waits for lines still queued for a parent that reads.
constexpr auto kLinesWaitAtLeast = 100ms;
constexpr auto kLinesWaitAtMost = 1s;
// Running the main context from inside one of its handlers is not allowed, so
// the wait is a timer that polls the stop's completion every slice while the
// context goes on serving the main queue.
constexpr auto kSlice = 20ms;

class StopWait : public std::enable_shared_from_this<StopWait> {
 public:
  StopWait(platform::MainQueue& mainQueue, std::shared_ptr<std::binary_semaphore> stopped,
           std::function<void()> whenDone)
      : timer_(mainQueue.context()),
        stopped_(std::move(stopped)),
        deadline_(std::chrono::steady_clock::now() + kShutdownWait),
        whenDone_(std::move(whenDone)) {}

  void nextSlice() {
    timer_.expires_after(kSlice);
    timer_.async_wait([self = shared_from_this()](const std::error_code&) {
      if (self->stopped_->try_acquire() || std::chrono::steady_clock::now() >= self->deadline_) {
        self->whenDone_();
        return;
      }
      self->nextSlice();
    });
  }

 private:
  asio::steady_timer timer_;
  std::shared_ptr<std::binary_semaphore> stopped_;
  std::chrono::steady_clock::time_point deadline_;
  std::function<void()> whenDone_;
};

}  // namespace

void RecordSession::performShutdown() {
  if (shutdown_) return;
  shutdown_ = true;
  // No pause or resume acts once the shutdown has begun.
  controlLines_.reset();
  monitor_->stop();
  // The lines still queued get what is left of the shutdown wait, and at
  // least a moment when the stop took all of it.
  const auto lastExit = std::chrono::steady_clock::now() + kShutdownWait;
  gracefulShutdown(*engine_, mainQueue_, [lastExit] {
    const auto now = std::chrono::steady_clock::now();
    exitProcess(0, std::clamp(lastExit, now + kLinesWaitAtLeast, now + kLinesWaitAtMost));
  });
}

void gracefulShutdown(CaptureEngine& engine, platform::MainQueue& mainQueue,
                      std::function<void()> whenDone) {
  // Shared with the completion, which may come on any thread after the wait
  // has given up.
  auto stopped = std::make_shared<std::binary_semaphore>(0);
  engine.stopWithCompletion([stopped] { stopped->release(); });
  if (stopped->try_acquire()) {
    whenDone();
    return;
  }
  // The deadline is fixed only now that the stop task has returned.
  std::make_shared<StopWait>(mainQueue, stopped, std::move(whenDone))->nextSlice();
}

}  // namespace qc
