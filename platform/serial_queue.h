#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <functional>
#include <string>
#include <thread>

namespace qc::platform {

// A serial queue with a thread of its own: tasks run one at a time, in the
// order they were posted. The label names the thread. All methods are
// thread-safe.
class SerialQueue {
 public:
  explicit SerialQueue(std::string label);
  ~SerialQueue();  // runs what is queued, then joins the thread
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& label() const { return label_; }
  void post(std::function<void()> task);
  // Returns once every task posted before it has finished. Must not be called
  // from the queue's own thread.
  void drain();
  bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  std::string label_;
  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::thread thread_;
};

}  // namespace qc::platform
