#pragma once

#include <mutex>
#include <optional>

#include "capture/frame_grid.h"
#include "platform/clock.h"
#include "platform/media_sample.h"
#include "platform/media_time.h"

namespace qc {

// The pause state as the sample queue sees it: always one whole value, so a
// resume shows its cleared flag and its new offset together.
struct PauseSnapshot {
  bool isPaused = false;
  // The time cut out for the pauses, in whole frame intervals so that video
  // frames stay on the file's frame grid; audio takes the same offset and
  // stays in sync with them.
  platform::MediaTime pauseOffset = platform::MediaTime::zero();
};

// Pausing and resuming a recording, measured on the host clock. Each pause
// cuts its length rounded to whole frame intervals, less one interval: what
// follows it lands up to one and a half intervals after the moment the pause
// began, never before it, so neither video nor audio after it overlaps what
// was written before it. pause() and resume() run on the main queue;
// snapshot() on any thread.
class PauseClock {
 public:
  PauseClock(platform::HostClock& hostClock, FrameGrid grid) : hostClock_(hostClock), grid_(grid) {}

  // Begins a pause; nothing when already paused.
  void pause();
  // Ends the pause in progress, adding what it cuts to the offset; nothing when not paused.
  void resume();
  PauseSnapshot snapshot() const;

 private:
  platform::HostClock& hostClock_;
  const FrameGrid grid_;  // only its interval, which the offset is counted in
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
std::optional<platform::MediaSample> adjustedSample(const platform::MediaSample& sample,
                                                    platform::MediaTime pauseOffset);

}  // namespace qc
