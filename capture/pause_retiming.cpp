#include "capture/capture_engine.h"

namespace qc {

void CaptureEngine::pause() {
  {
    std::lock_guard<std::mutex> lock(pauseMutex_);
    if (pause_.isPaused) return;
    pause_.isPaused = true;
  }
  pauseStart_ = platform_.hostClock().now();
}

void CaptureEngine::resume() {
  std::lock_guard<std::mutex> lock(pauseMutex_);
  if (!pause_.isPaused) return;
  const platform::MediaTime now = platform_.hostClock().now();
  if (pauseStart_.isValid()) {
    pause_.pauseOffset = platform::add(pause_.pauseOffset, platform::subtract(now, pauseStart_));
  }
  pauseStart_ = platform::MediaTime::invalid();
  // The new offset and the cleared flag become visible to the sample queue together.
  pause_.isPaused = false;
}

CaptureEngine::PauseSnapshot CaptureEngine::pauseSnapshot() const {
  std::lock_guard<std::mutex> lock(pauseMutex_);
  return pause_;
}

bool CaptureEngine::isPaused() const {
  return pauseSnapshot().isPaused;
}

platform::MediaTime CaptureEngine::pauseOffset() const {
  return pauseSnapshot().pauseOffset;
}

platform::SampleTiming CaptureEngine::shiftedTiming(platform::SampleTiming timing,
                                                    platform::MediaTime pauseOffset) {
  timing.presentationTime = platform::subtract(timing.presentationTime, pauseOffset);
  if (timing.decodeTime.isValid()) {
    timing.decodeTime = platform::subtract(timing.decodeTime, pauseOffset);
  }
  return timing;
}

std::optional<platform::SampleBuffer> CaptureEngine::adjustedSampleBuffer(
    const platform::SampleBuffer& sample, platform::MediaTime pauseOffset) {
  if (pauseOffset == platform::MediaTime::zero() || !sample.timing) return std::nullopt;
  return sample.copyWithTiming(shiftedTiming(*sample.timing, pauseOffset));
}

}  // namespace qc
