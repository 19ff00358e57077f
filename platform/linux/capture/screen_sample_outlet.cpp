#include "platform/linux/capture/screen_sample_outlet.h"

#include <utility>

namespace qc::linux_desktop {
namespace {

// A few frames, as a capture service's queue depth: a stalled queue costs a
// bounded amount of memory.
constexpr int kQueueDepth = 3;

}  // namespace

void ScreenSampleOutlet::attach(std::weak_ptr<platform::StreamOutput> output,
                                std::shared_ptr<platform::SerialQueue> queue) {
  std::lock_guard lock(mutex_);
  output_ = std::move(output);
  queue_ = std::move(queue);
}

void ScreenSampleOutlet::deliver(const std::weak_ptr<platform::CaptureStream>& stream,
                                 const platform::MediaSample& sample) {
  std::lock_guard lock(mutex_);
  const auto queue = queue_.lock();
  if (!queue) return;
  if (queued_->load() >= kQueueDepth) {
    ++droppedSinceLast_;
    return;
  }
  platform::MediaSample handed = sample;
  handed.framesDroppedBefore = std::exchange(droppedSinceLast_, 0);
  ++*queued_;
  queue->post([stream, output = output_, handed, queued = queued_] {
    auto self = stream.lock();
    auto receiver = output.lock();
    if (self && receiver) receiver->receiveScreenSample(*self, handed);
    --*queued;
  });
}

}  // namespace qc::linux_desktop
