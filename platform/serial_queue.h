#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace qc::platform {

// A serial queue with a thread of its own: tasks run one at a time, in the
// order they were posted. The label names the thread. All methods are
// thread-safe.
class SerialQueue {
 public:
  explicit SerialQueue(std::string label);
  // Runs what is queued, then joins the thread. Destroyed by one of its own
  // tasks (which held the queue's owner last), the thread ends on its own
  // once the queue is empty.
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& label() const { return label_; }
  void post(std::function<void()> task);
  // Returns once every task posted before it has finished. Must not be called
  // from the queue's own thread.
  void drain();
  // Runs the task on the queue and returns once it has run; on the queue's
  // own thread, runs it at once.
  void sync(const std::function<void()>& task);
  bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  // Shared with the thread, which may outlive the queue.
  struct Loop {
    asio::io_context context;
    asio::executor_work_guard<asio::io_context::executor_type> work{asio::make_work_guard(context)};
  };

  std::string label_;
  std::shared_ptr<Loop> loop_ = std::make_shared<Loop>();
  std::thread thread_;
};

}  // namespace qc::platform
