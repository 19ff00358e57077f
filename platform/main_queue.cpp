#include "platform/main_queue.h"

#include <asio/post.hpp>

namespace qc::platform {

MainQueue::MainQueue()
    : work_(asio::make_work_guard(context_)), mainThread_(std::this_thread::get_id()) {}

void MainQueue::post(std::function<void()> task) { asio::post(context_, std::move(task)); }

void MainQueue::run() {
  mainThread_ = std::this_thread::get_id();
  context_.restart();
  context_.run();
}

void MainQueue::runFor(std::chrono::steady_clock::duration limit) {
  mainThread_ = std::this_thread::get_id();
  context_.restart();
  context_.run_for(limit);
}

void MainQueue::stop() { context_.stop(); }

}  // namespace qc::platform
