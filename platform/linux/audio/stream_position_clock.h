#pragma once

#include <pulse/def.h>

#include <cstdint>
#include <optional>

#include "platform/media_time.h"

namespace qc::linux_desktop {

// Host times of a record stream's samples, counted from the stream's own
// position: one anchor (a position and the host time at which the sample there
// was played) and the sample rate give every later sample's time. Used on one
// thread at a time.
class StreamPositionClock {
 public:
  explicit StreamPositionClock(int sampleRate) : sampleRate_(sampleRate) {}

  bool anchored() const { return anchor_.has_value(); }
  // From now on samples are timed from this one.
  void anchor(int64_t position, platform::MediaTime hostTime) { anchor_ = {position, hostTime}; }
  // Until the next anchor, no sample has a time (a discontinuity).
  void forget() { anchor_.reset(); }
  // Only when anchored().
  platform::MediaTime timeOf(int64_t position) const;

 private:
  struct Anchor {
    int64_t position;  // frames
    platform::MediaTime hostTime;
  };
  int sampleRate_;
  std::optional<Anchor> anchor_;
};

// The host time at which the sample at the record stream's read index (the
// next one to be read) was played, from a timing update received at
// receivedAt; none when the update does not tell.
std::optional<platform::MediaTime> readIndexHostTime(const pa_timing_info& timing,
                                                     const pa_sample_spec& format,
                                                     platform::MediaTime receivedAt);

}  // namespace qc::linux_desktop
