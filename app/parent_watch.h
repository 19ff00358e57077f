#pragma once

#include <sys/types.h>

#include <asio/posix/stream_descriptor.hpp>
#include <functional>

#include "platform/main_queue.h"

namespace qc {

// Notices the end of the process that started the recorder, which is then
// left without anyone to stop it. Watches the parent process as a whole (the
// end of the one thread that spawned us is no reason to stop); on kernels
// without process descriptors the kernel's death signal SIGTERM stands in.
class ParentWatch {
 public:
  // parent: the parent's id as read when the process started. onGone runs on
  // the main queue when the parent has gone, also when it had gone before the
  // watch began; it may run more than once.
  ParentWatch(platform::MainQueue& mainQueue, pid_t parent, std::function<void()> onGone);
  ParentWatch(const ParentWatch&) = delete;
  ParentWatch& operator=(const ParentWatch&) = delete;

 private:
  asio::posix::stream_descriptor parentProcess_;
};

}  // namespace qc
