#include "app/process_exit.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "output/standard_streams.h"

namespace qc {

void exitProcess(int status) {
  {
    // Taken so that a record being written on another thread ends whole.
    std::lock_guard<std::mutex> lock(output::standardOutputLock());
    std::fflush(output::standardOutput());
    std::fflush(stdout);
  }
  std::fflush(output::standardError());
  std::fflush(stderr);
  _exit(status);
}

}  // namespace qc
