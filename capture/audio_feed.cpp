#include "capture/audio_feed.h"

namespace qc {
namespace {

// 10 ms pieces posted and not yet handled: three seconds of sound ride out a
// sample queue held up by a busy machine, at 4 KiB a piece.
constexpr int kQueueDepth = 300;

}  // namespace

AudioFeed::AudioFeed(std::weak_ptr<platform::SerialQueue> queue, Handler handler, Notify notify)
    : queue_(std::move(queue)), handler_(std::move(handler)), notify_(std::move(notify)) {}

void AudioFeed::deliver(const platform::MediaSample& piece) {
  auto queue = queue_.lock();
  if (!queue) return;
  if (queued_.load() >= kQueueDepth) {
    if (!dropping_) notify_("warning: audio dropped while the sample queue is behind");
    dropping_ = true;
    return;
  }
  dropping_ = false;
  ++queued_;
  queue->post([self = shared_from_this(), piece] {
    self->handler_(piece);
    --self->queued_;
  });
}

}  // namespace qc
