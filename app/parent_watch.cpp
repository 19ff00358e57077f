#include "app/parent_watch.h"

#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>

namespace qc {

ParentWatch::ParentWatch(platform::MainQueue& mainQueue, pid_t parent, std::function<void()> onGone)
    : parentProcess_(mainQueue.context()) {
  const long descriptor = ::syscall(SYS_pidfd_open, parent, 0);
  if (descriptor >= 0) {
    parentProcess_.assign(static_cast<int>(descriptor));
    // Readable once the process has ended.
    parentProcess_.async_wait(asio::posix::stream_descriptor::wait_read,
                              [onGone](const std::error_code& error) {
                                if (!error) onGone();
                              });
  } else {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  }
  // A parent that ended before the watch began has handed us to another
  // process.
  if (::getppid() != parent) mainQueue.post(onGone);
}

}  // namespace qc
