#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace qc::linux_desktop {

// One thread, started at the first task, that runs tasks one at a time in
// order. It may be destroyed from inside one of its own tasks: the thread then
// finishes that task and ends on its own instead of being joined.
class CompletionThread {
 public:
  CompletionThread() = default;
  ~CompletionThread();
  CompletionThread(const CompletionThread&) = delete;
  CompletionThread& operator=(const CompletionThread&) = delete;

  void post(std::function<void()> task);  // thread-safe

 private:
  // Shared with the thread, so that it stays valid for a thread left to end
  // on its own.
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;  // guarded by mutex
    bool ending = false;                      // guarded by mutex
  };
  static void run(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::mutex threadMutex_;
  std::thread thread_;  // guarded by threadMutex_
};

}  // namespace qc::linux_desktop
