#include "platform/media_time.h"

#include <cmath>
#include <cstdlib>

namespace qc::platform {
namespace {

using Wide = __int128;

int64_t rescale(int64_t value, int32_t from, int32_t to) {
  if (from == to) return value;
  const Wide scaled = static_cast<Wide>(value) * to;
  Wide quotient = scaled / from;
  const Wide remainder = scaled % from;
  // Halves away from zero.
  if (remainder != 0 && 2 * (remainder < 0 ? -remainder : remainder) >= from) {
    quotient += scaled < 0 ? -1 : 1;
  }
  return static_cast<int64_t>(quotient);
}

MediaTime combine(MediaTime a, MediaTime b, int sign) {
  if (!a.isValid() || !b.isValid()) return MediaTime::invalid();
  const int32_t timescale = a.timescale > b.timescale ? a.timescale : b.timescale;
  return MediaTime::make(
      rescale(a.value, a.timescale, timescale) + sign * rescale(b.value, b.timescale, timescale),
      timescale);
}

}  // namespace

MediaTime MediaTime::fromSeconds(double seconds, int32_t timescale) {
  return make(static_cast<int64_t>(std::llround(seconds * timescale)), timescale);
}

double MediaTime::seconds() const {
  if (!isValid()) return std::nan("");
  return static_cast<double>(value) / timescale;
}

MediaTime add(MediaTime a, MediaTime b) {
  return combine(a, b, 1);
}
MediaTime subtract(MediaTime a, MediaTime b) {
  return combine(a, b, -1);
}

int compare(MediaTime a, MediaTime b) {
  if (!a.isValid() || !b.isValid()) return static_cast<int>(a.isValid()) - b.isValid();
  const Wide left = static_cast<Wide>(a.value) * b.timescale;
  const Wide right = static_cast<Wide>(b.value) * a.timescale;
  return left < right ? -1 : (left > right ? 1 : 0);
}

}  // namespace qc::platform
