#pragma once

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>

namespace qc::platform {

// A timer on an io_context whose first tick is due at once and which then
// repeats at a fixed interval until cancelled or destroyed. Owners hand it a
// handler that holds them weakly, so the timer never keeps its owner alive.
// Use it on the context's own thread only.
class RepeatingTimer {
 public:
  RepeatingTimer(asio::io_context& context, std::chrono::nanoseconds interval,
                 std::function<void()> handler);
  ~RepeatingTimer();
  RepeatingTimer(const RepeatingTimer&) = delete;
  RepeatingTimer& operator=(const RepeatingTimer&) = delete;

  // No tick runs after this returns.
  void cancel();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace qc::platform
