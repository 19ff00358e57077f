#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/media_sample.h"
#include "platform/serial_queue.h"

namespace qc {

// Carries the audio source's pieces onto the sample queue without ever
// holding up the source: when the queue is behind by its depth, a piece is
// dropped, and the first of each run of drops is noticed.
//
// Thread: deliver() on the source's thread only; the handler runs on the
// queue. Kept alive by the tasks it posts, which never keep the queue.
class AudioFeed : public std::enable_shared_from_this<AudioFeed> {
 public:
  using Handler = std::function<void(const platform::MediaSample& piece)>;
  using Notify = std::function<void(const std::string& notice)>;

  AudioFeed(std::weak_ptr<platform::SerialQueue> queue, Handler handler, Notify notify);

  void deliver(const platform::MediaSample& piece);

 private:
  const std::weak_ptr<platform::SerialQueue> queue_;
  const Handler handler_;
  const Notify notify_;
  std::atomic<int64_t> queued_{0};  // frames posted, not yet handled
  bool dropping_ = false;           // the source's thread only
};

}  // namespace qc
