#include "capture/audio_feed.h"

namespace qc {
namespace {

// Sound posted and not yet handled, in frames at 48 kHz: three seconds ride
// out a sample queue held up by a busy machine, at 384 KiB a second. Counted
// in time, as the sound server's pieces come in any size.
constexpr int64_t kQueueDepth = 3 * 48000;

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
  const auto frames = static_cast<int64_t>(piece.audio ? piece.audio->frameCount() : 0);
  queued_ += frames;
  queue->post([self = shared_from_this(), piece, frames] {
    self->handler_(piece);
    self->queued_ -= frames;
  });
}

}  // namespace qc
