#pragma once

#include <cstdint>

namespace qc::platform {

// A rational time stamp: value / timescale seconds.
//
// Mixed timescales: add and subtract convert both operands to the larger of the
// two timescales (rounding halves away from zero) and yield that timescale; the
// result is exact whenever one timescale divides the other, which is the case
// for every time the recorder combines (host clock in ns, frame intervals).
struct MediaTime {
  static constexpr uint32_t kValid = 1;

  int64_t value = 0;
  int32_t timescale = 0;
  uint32_t flags = 0;

  static constexpr MediaTime zero() { return {0, 1, kValid}; }
  static constexpr MediaTime invalid() { return {}; }
  static constexpr MediaTime make(int64_t value, int32_t timescale) {
    return {value, timescale, kValid};
  }
  static MediaTime fromSeconds(double seconds, int32_t timescale);

  bool isValid() const { return (flags & kValid) != 0 && timescale > 0; }
  double seconds() const;
};

MediaTime add(MediaTime a, MediaTime b);
MediaTime subtract(MediaTime a, MediaTime b);
// -1, 0 or 1 by the instants represented, whatever the timescales. Invalid
// times compare below valid ones and equal to each other.
int compare(MediaTime a, MediaTime b);

inline bool operator==(MediaTime a, MediaTime b) {
  return compare(a, b) == 0;
}

// Duration, presentation time and decode time of one sample.
struct SampleTiming {
  MediaTime duration = MediaTime::invalid();
  MediaTime presentationTime = MediaTime::invalid();
  MediaTime decodeTime = MediaTime::invalid();
};

}  // namespace qc::platform
