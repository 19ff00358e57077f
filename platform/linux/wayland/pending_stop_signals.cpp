#include "platform/linux/wayland/pending_stop_signals.h"

#include <signal.h>
#include <sys/signalfd.h>

#include "platform/stop_signals.h"

namespace qc::linux_desktop {

OwnedFd pendingStopSignals() {
  const sigset_t signals = platform::stopSignals();
  return OwnedFd(::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK));
}

}  // namespace qc::linux_desktop
