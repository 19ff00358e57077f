#include "platform/serial_queue.h"

#include <asio/post.hpp>
#include <semaphore>

#include "platform/thread_name.h"

namespace qc::platform {

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)), thread_([loop = loop_, name = label_] {
        nameThisThread(name);
        loop->context.run();
      }) {}

SerialQueue::~SerialQueue() {
  loop_->work.reset();
  if (isCurrent()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void SerialQueue::post(std::function<void()> task) {
  asio::post(loop_->context, std::move(task));
}

void SerialQueue::drain() {
  sync([] {});
}

void SerialQueue::sync(const std::function<void()>& task) {
  if (isCurrent()) {
    task();
    return;
  }
  std::binary_semaphore done(0);
  post([&] {
    task();
    done.release();
  });
  done.acquire();
}

}  // namespace qc::platform
