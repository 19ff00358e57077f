#pragma once

namespace qc {

// Ends the process at once with the given status, after flushing standard
// output and standard error. Static destructors and exit handlers do not run,
// so nothing is torn down under the capture threads that may still be running.
[[noreturn]] void exitProcess(int status);

}  // namespace qc
