#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace qc::output {

// Writes whole lines in order on a thread of its own, so that a reader who
// does not read never blocks the threads that produce lines. The lines waiting
// are bounded: beyond the bound a new line is dropped and counted.
// Thread-safe.
class LineWriter {
 public:
  // Writes one whole line; false when it could not be written.
  using Sink = std::function<bool(std::string_view)>;

  // Writes what it can of a line without waiting for the reader: the bytes
  // taken, or nothing when the write failed.
  using ImmediateSink = std::function<std::optional<size_t>(std::string_view)>;

  // With an immediate sink, a line that finds nothing queued goes out from
  // the pushing thread, saving the wake-up of the writer's thread; what the
  // immediate sink did not take is queued. threadName names the writer's
  // thread.
  LineWriter(size_t capacityBytes, Sink sink, ImmediateSink immediate = {},
             std::string threadName = "lines");
  // Waits a moment for the lines still waiting; a writer blocked beyond that
  // is left to end on its own, so that the destructor never hangs.
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Queues the line unless the queue is full; never blocks on the sink.
  // A forced line is queued in any case.
  void push(std::string line, bool forced = false);
  // True once every line queued before the call has been written (or failed),
  // false when the deadline came first.
  bool waitUntilWritten(std::chrono::steady_clock::time_point deadline);
  // Lines dropped for want of room, and lines the sink failed to write.
  uint64_t droppedCount() const;

 private:
  // Shared with the thread, which may outlive the writer.
  struct State {
    Sink sink;
    ImmediateSink immediate;
    size_t capacityBytes = 0;
    mutable std::mutex mutex;
    std::condition_variable wake;     // a line came, or the writer ends
    std::condition_variable written;  // the queue ran empty
    std::deque<std::string> lines;    // guarded by mutex
    size_t queuedBytes = 0;           // guarded by mutex
    bool writing = false;             // a line is at the sink; guarded by mutex
    bool ending = false;              // guarded by mutex
    uint64_t dropped = 0;             // guarded by mutex
  };
  static void run(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace qc::output
