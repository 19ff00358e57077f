#pragma once

#include <functional>
#include <thread>

#include "app/control_lines.h"

namespace qc {

// Reads control lines from a descriptor (standard input) on a thread of its
// own, from construction until the input ends or the reader is destroyed.
class StdinReader {
 public:
  // onCommand runs on the reader's thread.
  StdinReader(int fd, std::function<void(ControlCommand)> onCommand);
  // Wakes the thread if it still waits for input, and joins it.
  ~StdinReader();
  StdinReader(const StdinReader&) = delete;
  StdinReader& operator=(const StdinReader&) = delete;

 private:
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::thread thread_;
};

}  // namespace qc
