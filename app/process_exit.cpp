#include "app/process_exit.h"

#include <unistd.h>

#include "output/standard_streams.h"

namespace qc {

void exitProcess(int status, std::chrono::steady_clock::time_point deadline) {
  output::finishStandardStreams(deadline);
  _exit(status);
}

void exitProcess(int status) {
  exitProcess(status, std::chrono::steady_clock::now() + std::chrono::seconds(1));
}

}  // namespace qc
