#include "platform/main_queue.h"

#include <asio/post.hpp>

namespace qc::platform {

MainQueue::MainQueue() : work_(asio::make_work_guard(context_)) {}

void MainQueue::post(std::function<void()> task) {
  asio::post(context_, std::move(task));
}

void MainQueue::run() {
  context_.restart();
  context_.run();
}

void MainQueue::runFor(std::chrono::steady_clock::duration limit) {
  context_.restart();
  context_.run_for(limit);
}

void MainQueue::stop() {
  context_.stop();
}

}  // namespace qc::platform
