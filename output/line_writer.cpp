#include "output/line_writer.h"

#include "platform/thread_name.h"
#include "platform/thread_scheduling.h"

namespace qc::output {
namespace {

// How long the destructor lets waiting lines go out.
constexpr auto kFinalWait = std::chrono::milliseconds(500);

}  // namespace

LineWriter::LineWriter(size_t capacityBytes, Sink sink, ImmediateSink immediate,
                       std::string threadName)
    : state_(std::make_shared<State>()) {
  state_->sink = std::move(sink);
  state_->immediate = std::move(immediate);
  state_->capacityBytes = capacityBytes;
  thread_ = std::thread([state = state_, threadName = std::move(threadName)] {
    platform::nameThisThread(threadName);
    // A line a reader waits for goes out as soon as it comes.
    platform::preferPromptWakeups();
    run(state);
  });
}

LineWriter::~LineWriter() {
  const bool drained = waitUntilWritten(std::chrono::steady_clock::now() + kFinalWait);
  {
    std::lock_guard lock(state_->mutex);
    state_->ending = true;
  }
  state_->wake.notify_all();
  if (drained) {
    thread_.join();
  } else {
    thread_.detach();  // blocked at its sink; it holds its own state
  }
}

void LineWriter::push(std::string line, bool forced) {
  {
    std::lock_guard lock(state_->mutex);
    // Lines go out in order: only when none waits may one skip the queue.
    if (state_->immediate && state_->lines.empty() && !state_->writing) {
      const std::optional<size_t> taken = state_->immediate(line);
      if (!taken) {
        ++state_->dropped;
        return;
      }
      if (*taken == line.size()) return;
      if (*taken > 0) {
        // The rest of a line begun must follow it, room or not.
        line.erase(0, *taken);
        forced = true;
      }
    }
    if (!forced && state_->queuedBytes + line.size() > state_->capacityBytes) {
      ++state_->dropped;
      return;
    }
    state_->queuedBytes += line.size();
    state_->lines.push_back(std::move(line));
  }
  state_->wake.notify_one();
}

bool LineWriter::waitUntilWritten(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(state_->mutex);
  return state_->written.wait_until(lock, deadline,
                                    [this] { return state_->lines.empty() && !state_->writing; });
}

uint64_t LineWriter::droppedCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->dropped;
}

void LineWriter::run(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    state->wake.wait(lock, [&] { return state->ending || !state->lines.empty(); });
    if (state->lines.empty()) return;
    std::string line = std::move(state->lines.front());
    state->lines.pop_front();
    state->writing = true;
    lock.unlock();
    const bool ok = state->sink && state->sink(line);
    lock.lock();
    state->writing = false;
    state->queuedBytes -= line.size();
    if (!ok) ++state->dropped;
    if (state->lines.empty()) state->written.notify_all();
  }
}

}  // namespace qc::output
