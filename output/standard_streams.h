#pragma once

#include <cstdio>
#include <mutex>

namespace qc::output {

// Where records and diagnostics go: stdout and stderr, unless a test has
// redirected them.
std::FILE* standardOutput();
std::FILE* standardError();
void redirectStandardStreams(std::FILE* out, std::FILE* err);

// Held by every writer of a standard-output line over its write and flush, so
// lines of different threads never mix.
std::mutex& standardOutputLock();

// One diagnostic line on standard error, written by a single write.
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qc::output
