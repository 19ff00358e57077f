#include "platform/serial_queue.h"

#include <asio/post.hpp>
#include <semaphore>

#include "platform/thread_name.h"

namespace qc::platform {

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)), work_(asio::make_work_guard(context_)), thread_([this] {
        nameThisThread(label_);
        context_.run();
      }) {}

SerialQueue::~SerialQueue() {
  work_.reset();
  if (thread_.joinable()) thread_.join();
}

void SerialQueue::post(std::function<void()> task) {
  asio::post(context_, std::move(task));
}

void SerialQueue::drain() {
  std::binary_semaphore done(0);
  post([&done] { done.release(); });
  done.acquire();
}

}  // namespace qc::platform
