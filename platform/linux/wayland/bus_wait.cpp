#include "platform/linux/wayland/bus_wait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>

namespace qc::linux_desktop {
namespace {

// Milliseconds until the earlier of the deadline and the bus's own timeout
// (sd-bus gives that as an absolute CLOCK_MONOTONIC time, as steady_clock is).
int pollTimeout(sd_bus* bus, std::chrono::steady_clock::time_point deadline) {
  using namespace std::chrono;
  auto until = deadline;
  uint64_t busTimeout = UINT64_MAX;
  if (sd_bus_get_timeout(bus, &busTimeout) >= 0 && busTimeout != UINT64_MAX) {
    until = std::min(until, steady_clock::time_point(microseconds(busTimeout)));
  }
  const auto left = duration_cast<milliseconds>(until - steady_clock::now()) + milliseconds(1);
  return int(std::clamp<milliseconds::rep>(left.count(), 0, INT32_MAX));
}

}  // namespace

int waitForBus(sd_bus* bus, int stopFd, std::chrono::steady_clock::time_point deadline,
               BusWaitEnd& end) {
  const int busFd = sd_bus_get_fd(bus);
  if (busFd < 0) return busFd;
  const int events = sd_bus_get_events(bus);
  if (events < 0) return events;
  pollfd fds[2] = {{busFd, short(events), 0}, {stopFd, POLLIN, 0}};
  const int ready = ::poll(fds, 2, pollTimeout(bus, deadline));
  if (ready < 0 && errno != EINTR) return -errno;
  if (fds[1].revents) {
    end = BusWaitEnd::stopped;
  } else if (ready > 0 || std::chrono::steady_clock::now() < deadline) {
    // The bus's own timeout also needs processing.
    end = BusWaitEnd::busReady;
  } else {
    end = BusWaitEnd::deadline;
  }
  return 0;
}

}  // namespace qc::linux_desktop
