#pragma once

#include <mutex>
#include <optional>

#include "platform/clock.h"
#include "platform/media_time.h"
#include "platform/sample_buffer.h"

namespace qc {

// The pause state as the sample queue sees it: always one whole value, so a
// resume shows its cleared flag and its new offset together.
struct PauseSnapshot {
  bool isPaused = false;
  platform::MediaTime pauseOffset = platform::MediaTime::zero();  // total paused time
};

// Pausing and resuming a recording, measured on the host clock. pause() and
// resume() run on the main queue; snapshot() on any thread.
class PauseClock {
 public:
  explicit PauseClock(platform::HostClock& hostClock) : hostClock_(hostClock) {}

  // Begins a pause; nothing when already paused.
  void pause();
  // Ends the pause in progress, adding its length to the offset; nothing when not paused.
  void resume();
  PauseSnapshot snapshot() const;

 private:
  platform::HostClock& hostClock_;
  mutable std::mutex mutex_;
  PauseSnapshot state_;  // guarded by mutex_
  // When the open pause began; invalid when none is open. Main queue only.
  platform::MediaTime pauseStart_ = platform::MediaTime::invalid();
};

// The timing moved back by the paused time; an invalid decode time stays so.
platform::SampleTiming shiftedTiming(platform::SampleTiming timing,
                                     platform::MediaTime pauseOffset);

// A copy of the sample shifted back by pauseOffset, or none when the sample is
// to be used as delivered (no offset yet, or no timing to shift). Any thread.
std::optional<platform::SampleBuffer> adjustedSampleBuffer(const platform::SampleBuffer& sample,
                                                           platform::MediaTime pauseOffset);

}  // namespace qc
