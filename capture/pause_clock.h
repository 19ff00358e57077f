#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/clock.h"
#include "platform/media_sample.h"
#include "platform/media_time.h"

namespace qc {

// The pause state as the sample queue sees it: always one whole value, so a
// resume shows its cleared flag, its count and its moment together.
struct PauseSnapshot {
  bool isPaused = false;
  // Resumes so far: one the sample queue has not seen yet leaves a cut to fix
  // before the next frame.
  uint64_t resumes = 0;
  // Host time of the last resume; invalid before the first. What was captured
  // before it belongs to the pause, however late it is handled.
  platform::MediaTime resumedAt = platform::MediaTime::invalid();
};

// Pausing and resuming a recording on the host clock. How much time a pause
// cuts from the file is fixed by the sample pipeline, which sees the frames
// around it. pause() and resume() run on the main queue; snapshot() on any
// thread.
class PauseClock {
 public:
  explicit PauseClock(platform::HostClock& hostClock) : hostClock_(hostClock) {}

  // Begins a pause; nothing when already paused.
  void pause();
  // Ends the pause in progress; nothing when not paused.
  void resume();
  PauseSnapshot snapshot() const;

 private:
  platform::HostClock& hostClock_;
  mutable std::mutex mutex_;
  PauseSnapshot state_;  // guarded by mutex_
};

// The timing moved back by the paused time; an invalid decode time stays so.
platform::SampleTiming shiftedTiming(platform::SampleTiming timing,
                                     platform::MediaTime pauseOffset);

// A copy of the sample shifted back by pauseOffset, or none when the sample is
// to be used as delivered (no offset yet, or no timing to shift). Any thread.
std::optional<platform::MediaSample> adjustedSample(const platform::MediaSample& sample,
                                                    platform::MediaTime pauseOffset);

}  // namespace qc
