#include "platform/linux/capture/paced_capture_stream.h"

#include <chrono>

#include "platform/frame_rate.h"

namespace qc::linux_desktop {

using platform::Error;
using platform::MediaTime;

platform::MediaTime frameIntervalOf(const platform::StreamSettings& configuration) {
  const MediaTime interval = configuration.frameInterval;
  if (!interval.isValid() || interval.value <= 0) {
    return MediaTime::make(1, platform::kDefaultFrameRate);
  }
  const MediaTime shortest = MediaTime::make(1, platform::kFastestFrameRate);
  return platform::compare(interval, shortest) < 0 ? shortest : interval;
}

PacedCaptureStream::PacedCaptureStream(std::shared_ptr<platform::SerialQueue> queue,
                                       MediaTime interval,
                                       std::weak_ptr<platform::StreamDelegate> delegate,
                                       Error refusal)
    : interval_(interval),
      delegate_(std::move(delegate)),
      refusal_(std::move(refusal)),
      queue_(std::move(queue)) {}

platform::Result<void> PacedCaptureStream::attachOutput(
    std::weak_ptr<platform::StreamOutput> output, std::shared_ptr<platform::SerialQueue> queue) {
  outlet_.attach(std::move(output), std::move(queue));
  return {};
}

void PacedCaptureStream::start(Completion completion) {
  Error refused = refusal_;
  {
    std::lock_guard lock(mutex_);
    if (!started_ && !stopping_) {
      started_ = true;
      queue_->post([self = shared_from_this(), completion = std::move(completion)] {
        self->run(completion);
      });
      return;
    }
    refused.description =
        started_ ? "The capture stream already started" : "The capture stream was stopped";
  }
  completion(refused);
}

void PacedCaptureStream::stop(Completion completion) {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Behind the loop on the stream's own queue, never on the caller's thread,
  // which may be an output queue or the main thread that must not wait for a
  // capture stuck in its desktop. The task keeps the stream alive.
  queue_->post([self = shared_from_this(), completion = std::move(completion)] {
    completion(platform::Result<void>());
  });
}

void PacedCaptureStream::endWithError(const Error& error) {
  {
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = error;
  }
  wake_.notify_all();
}

void PacedCaptureStream::deliver(const platform::MediaSample& sample) {
  outlet_.deliver(weak_from_this(), sample);
}

void PacedCaptureStream::report(const std::string& notice) {
  if (auto delegate = delegate_.lock()) delegate->streamNotice(*this, notice);
}

void PacedCaptureStream::run(const Completion& completion) {
  if (auto began = begin(); !began) {
    completion(began.error());
    return;
  }
  completion(platform::Result<void>());
  const std::optional<Error> failure = paceUntilStopped();
  end();
  if (!failure) return;
  if (auto delegate = delegate_.lock()) delegate->streamFailed(*this, *failure);
}

std::optional<Error> PacedCaptureStream::paceUntilStopped() {
  const auto interval = std::chrono::nanoseconds(
      static_cast<int64_t>(interval_.value * 1'000'000'000 / interval_.timescale));
  auto due = std::chrono::steady_clock::now();
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (wake_.wait_until(lock, due, [this] { return stopping_ || failure_; })) {
        return stopping_ ? std::nullopt : failure_;
      }
    }
    const auto ranAt = std::chrono::steady_clock::now();
    if (auto ticked = tick(); !ticked) {
      std::lock_guard lock(mutex_);
      if (stopping_) return std::nullopt;
      return failure_.value_or(ticked.error());
    }
    // After a late tick the next is a whole interval later, never a burst; a
    // tick a little late keeps the cadence.
    const bool late = ranAt - due > interval / 2;
    due = (late ? ranAt : due) + interval;
  }
}

}  // namespace qc::linux_desktop
