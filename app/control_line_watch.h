#pragma once

#include <functional>
#include <memory>

#include "app/control_lines.h"
#include "platform/main_queue.h"

namespace qc {

// Reads control lines from a descriptor (standard input) on the main queue,
// whenever it has something to read, from construction until the input ends
// or the watch is destroyed. No thread of its own: the main queue already
// waits on descriptors. The descriptor stays its owner's.
class ControlLineWatch {
 public:
  // onCommand runs on the main queue, once per command, in order.
  ControlLineWatch(platform::MainQueue& mainQueue, int fd,
                   std::function<void(ControlCommand)> onCommand);
  // Main thread; no command is handed on after it returns.
  ~ControlLineWatch();
  ControlLineWatch(const ControlLineWatch&) = delete;
  ControlLineWatch& operator=(const ControlLineWatch&) = delete;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace qc
