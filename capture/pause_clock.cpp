#include "capture/pause_clock.h"

namespace qc {

void PauseClock::pause() {
  std::lock_guard<std::mutex> lock(mutex_);
  state_.isPaused = true;
}

void PauseClock::resume() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!state_.isPaused) return;
  state_.isPaused = false;
  ++state_.resumes;
  state_.resumedAt = hostClock_.now();
}

PauseSnapshot PauseClock::snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

platform::SampleTiming shiftedTiming(platform::SampleTiming timing,
                                     platform::MediaTime pauseOffset) {
  timing.presentationTime = platform::subtract(timing.presentationTime, pauseOffset);
  if (timing.decodeTime.isValid()) {
    timing.decodeTime = platform::subtract(timing.decodeTime, pauseOffset);
  }
  return timing;
}

std::optional<platform::MediaSample> adjustedSample(const platform::MediaSample& sample,
                                                    platform::MediaTime pauseOffset) {
  if (pauseOffset == platform::MediaTime::zero() || !sample.timing) return std::nullopt;
  return sample.copyWithTiming(shiftedTiming(*sample.timing, pauseOffset));
}

}  // namespace qc
