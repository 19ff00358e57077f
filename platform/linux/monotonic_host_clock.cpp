#include "platform/linux/monotonic_host_clock.h"

#include <time.h>

namespace qc::linux_desktop {
namespace {

int64_t monotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

platform::MediaTime MonotonicHostClock::now() {
  return platform::MediaTime::make(monotonicNanoseconds(), 1'000'000'000);
}

double MonotonicHostClock::seconds() {
  return static_cast<double>(monotonicNanoseconds()) / 1e9;
}

}  // namespace qc::linux_desktop
