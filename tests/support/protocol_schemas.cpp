#include "support/protocol_schemas.h"

#include <signal.h>

#include <chrono>
#include <vector>

#include "support/child_process.h"

namespace qc::test {

std::string schemaFaults(const std::string& lines, StdoutContent content) {
  if (lines.empty()) return "";
  // A validator that cannot start must fail the check, not end the test program.
  signal(SIGPIPE, SIG_IGN);
  // Debian's interpreter, which has the validator library, whatever else is on PATH.
  std::vector<std::string> argv{"/usr/bin/python3",
                                std::string(QC_SOURCE_DIR) + "/scripts/validate_records.py"};
  if (content == StdoutContent::windowDocument) argv.push_back("--window-document");
  ChildProcess validator(argv);
  validator.writeToStdin(lines.back() == '\n' ? lines : lines + "\n");
  validator.closeStdin();
  const auto status = validator.waitForExit(std::chrono::seconds(60));
  validator.waitForOutputEnd(std::chrono::seconds(10));
  if (status == 0) return "";
  return "schema validation (status " + (status ? std::to_string(*status) : "none") + "):\n" +
         validator.stdoutText() + validator.stderrText();
}

}  // namespace qc::test
