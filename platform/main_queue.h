#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <functional>

namespace qc::platform {

// The main thread's run loop and queue. Tasks posted from any thread run on
// the thread that calls run(), one at a time, in order.
class MainQueue {
 public:
  MainQueue();
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  asio::io_context& context() { return context_; }
  void post(std::function<void()> task);  // thread-safe
  // Runs until stop(); the calling thread becomes the main thread.
  void run();
  // Runs ready handlers and timers for at most the given time, then returns.
  void runFor(std::chrono::steady_clock::duration limit);
  void stop();

 private:
  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
};

}  // namespace qc::platform
