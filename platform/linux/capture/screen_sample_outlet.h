#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/capture_stream.h"

namespace qc::linux_desktop {

// Hands a stream's screen samples to the output's queue without ever waiting
// for it: a sample that finds the queue holding its depth is dropped, and the
// next one handed over carries the count. Holds the output and its queue
// weakly: the stream may end on that queue's thread (a task there holding its
// last reference), where the queue's own last reference must not go.
// Thread-safe.
class ScreenSampleOutlet {
 public:
  void attach(std::weak_ptr<platform::StreamOutput> output,
              std::shared_ptr<platform::SerialQueue> queue);
  void deliver(const std::weak_ptr<platform::CaptureStream>& stream,
               const platform::MediaSample& sample);

 private:
  std::mutex mutex_;
  std::weak_ptr<platform::StreamOutput> output_;  // guarded by mutex_
  std::weak_ptr<platform::SerialQueue> queue_;    // guarded by mutex_
  std::shared_ptr<std::atomic<int>> queued_ =     // handed, not yet taken
      std::make_shared<std::atomic<int>>(0);
  uint64_t droppedSinceLast_ = 0;  // guarded by mutex_
};

}  // namespace qc::linux_desktop
