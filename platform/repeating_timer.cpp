#include "platform/repeating_timer.h"

#include <algorithm>

namespace qc::platform {

struct RepeatingTimer::State : std::enable_shared_from_this<State> {
  State(asio::io_context& context, std::chrono::nanoseconds interval,
        std::function<void()> handler)
      : timer(context), interval(interval), handler(std::move(handler)) {}

  void arm(std::chrono::steady_clock::time_point due) {
    timer.expires_at(due);
    timer.async_wait([self = shared_from_this()](const std::error_code& error) {
      if (error || self->cancelled) return;
      // Fixed rate, but a tick that comes late never causes a burst of catch-up ticks.
      const auto next = std::max(self->timer.expiry() + self->interval,
                                 std::chrono::steady_clock::now());
      self->handler();
      if (!self->cancelled) self->arm(next);
    });
  }

  asio::steady_timer timer;
  std::chrono::nanoseconds interval;
  std::function<void()> handler;
  bool cancelled = false;
};

RepeatingTimer::RepeatingTimer(asio::io_context& context, std::chrono::nanoseconds interval,
                               std::function<void()> handler)
    : state_(std::make_shared<State>(context, interval, std::move(handler))) {
  state_->arm(std::chrono::steady_clock::now());
}

RepeatingTimer::~RepeatingTimer() { cancel(); }

void RepeatingTimer::cancel() {
  state_->cancelled = true;
  state_->timer.cancel();
}

}  // namespace qc::platform
