#include "platform/linux/capture/completion_thread.h"
#include "platform/thread_name.h"

namespace qc::linux_desktop {

CompletionThread::~CompletionThread() {
  {
    std::lock_guard lock(state_->mutex);
    state_->ending = true;
  }
  state_->wake.notify_all();
  std::lock_guard lock(threadMutex_);
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void CompletionThread::post(std::function<void()> task) {
  {
    std::lock_guard lock(state_->mutex);
    state_->tasks.push_back(std::move(task));
  }
  state_->wake.notify_one();
  std::lock_guard lock(threadMutex_);
  if (!thread_.joinable())
    thread_ = std::thread([state = state_] {
      platform::nameThisThread("stream.stop");
      run(state);
    });
}

void CompletionThread::run(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    state->wake.wait(lock, [&] { return state->ending || !state->tasks.empty(); });
    if (state->tasks.empty()) return;
    std::function<void()> task = std::move(state->tasks.front());
    state->tasks.pop_front();
    lock.unlock();
    task();
    // Released here, on this thread, where it may destroy this thread's owner.
    task = nullptr;
    lock.lock();
  }
}

}  // namespace qc::linux_desktop
