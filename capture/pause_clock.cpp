#include "capture/pause_clock.h"

#include <algorithm>

namespace qc {

void PauseClock::pause() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_.isPaused) return;
    state_.isPaused = true;
  }
  pauseStart_ = hostClock_.now();
}

void PauseClock::resume() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!state_.isPaused) return;
  const platform::MediaTime now = hostClock_.now();
  if (pauseStart_.isValid()) {
    const int64_t cut =
        std::max<int64_t>(0, grid_.intervalsIn(platform::subtract(now, pauseStart_)) - 1);
    state_.pauseOffset =
        platform::add(state_.pauseOffset, platform::MediaTime::make(cut, grid_.rate()));
  }
  pauseStart_ = platform::MediaTime::invalid();
  state_.isPaused = false;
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
