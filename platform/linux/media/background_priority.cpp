#include "platform/linux/media/background_priority.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace qc::linux_desktop {
namespace {

// Niceness of the encoding threads: a waking input thread at the normal 0
// outweighs a busy encoder thread three to one. Much more starves the encoder
// while other programs keep the cores busy.
constexpr int kBackgroundNice = 5;

}  // namespace

platform::Result<void> moveThreadToBackground() {
  // SCHED_BATCH: a waking encoder thread does not preempt a running one.
  const sched_param parameters{};
  if (sched_setscheduler(0, SCHED_BATCH, &parameters) != 0 ||
      setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBackgroundNice) != 0) {
    return platform::Error{
        "FFmpegAssetWriter", errno,
        std::string("cannot lower the encoder's priority: ") + std::strerror(errno)};
  }
  return {};
}

}  // namespace qc::linux_desktop
