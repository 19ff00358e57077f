#include "app/program_version.h"

#include <cstdio>
#include <mutex>

#include "output/standard_streams.h"

namespace qc {

int runVersionMode() {
  std::lock_guard<std::mutex> lock(output::standardOutputLock());
  std::fprintf(output::standardOutput(), "QuilloryCapture %s (revision %s)\n", QC_VERSION,
               QC_GIT_REVISION);
  std::fflush(output::standardOutput());
  return 0;
}

}  // namespace qc
