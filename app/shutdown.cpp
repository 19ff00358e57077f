#include <asio/steady_timer.hpp>
#include <chrono>
#include <semaphore>

#include "app/process_exit.h"
#include "app/record_session.h"

namespace qc {
namespace {

using namespace std::chrono_literals;

constexpr auto kShutdownWait = 10s;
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

void performShutdown(platform::MainQueue& mainQueue) {
  if (gShutdown) return;
  gShutdown = true;
  if (gMonitor) gMonitor->stop();
  gracefulShutdown(mainQueue, [] { exitProcess(0); });
}

void gracefulShutdown(platform::MainQueue& mainQueue, std::function<void()> whenDone) {
  if (!gEngine) {
    whenDone();
    return;
  }
  // Shared with the completion, which may come on any thread after the wait
  // has given up.
  auto stopped = std::make_shared<std::binary_semaphore>(0);
  gEngine->stopWithCompletion([stopped] { stopped->release(); });
  if (stopped->try_acquire()) {
    whenDone();
    return;
  }
  // The deadline is fixed only now that the stop task has returned.
  std::make_shared<StopWait>(mainQueue, stopped, std::move(whenDone))->nextSlice();
}

}  // namespace qc
