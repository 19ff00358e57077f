#pragma once

#include <chrono>

namespace qc {

// Ends the process with the given status once the lines queued for standard
// output and standard error are written, or the deadline has passed. Static
// destructors and exit handlers do not run, so nothing is torn down under the
// capture threads that may still be running.
[[noreturn]] void exitProcess(int status, std::chrono::steady_clock::time_point deadline);
// The same, allowing the lines a second.
[[noreturn]] void exitProcess(int status);

}  // namespace qc
