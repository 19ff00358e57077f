#include "platform/linux/audio/stream_position_clock.h"

#include <pulse/sample.h>

namespace qc::linux_desktop {

platform::MediaTime StreamPositionClock::timeOf(int64_t position) const {
  return platform::add(anchor_->hostTime,
                       platform::MediaTime::make(position - anchor_->position, sampleRate_));
}

// A record stream's timing update says, at the moment it arrives: the server
// has queued write_index bytes for us; source_usec more have been captured but
// not queued yet; transport_usec more were captured while the reply travelled.
// So the stream position being captured now is write_index + transport_usec +
// source_usec. A monitor source captures what its sink renders, sink_usec
// before the sink plays it, so the position being played now is that less
// sink_usec (this is pa_stream_get_time's reckoning). The sample at read_index
// (corrected by libpulse for what we hold unread) was played that much
// earlier. For a monitor the difference can be negative: the sample is read
// before it is played.
std::optional<platform::MediaTime> readIndexHostTime(const pa_timing_info& timing,
                                                     const pa_sample_spec& format,
                                                     platform::MediaTime receivedAt) {
  if (timing.read_index_corrupt || timing.write_index_corrupt || timing.read_index < 0 ||
      timing.write_index < 0) {
    return std::nullopt;
  }
  const auto microseconds = [&](int64_t bytes) {
    return static_cast<int64_t>(pa_bytes_to_usec(static_cast<uint64_t>(bytes), &format));
  };
  const int64_t playingNow =
      microseconds(timing.write_index) + static_cast<int64_t>(timing.transport_usec) +
      static_cast<int64_t>(timing.source_usec) - static_cast<int64_t>(timing.sink_usec);
  const int64_t age = playingNow - microseconds(timing.read_index);
  return platform::subtract(receivedAt, platform::MediaTime::make(age, 1'000'000));
}

}  // namespace qc::linux_desktop
