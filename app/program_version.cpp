#include "app/program_version.h"

#include <string>

#include "output/standard_streams.h"

namespace qc {

int runVersionMode() {
  output::writeOutputLine(std::string("QuilloryCapture ") + QC_VERSION + " (revision " +
                          QC_GIT_REVISION + ")");
  return 0;
}

}  // namespace qc
