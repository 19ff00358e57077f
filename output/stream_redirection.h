#pragma once

#include <cstdio>
#include <mutex>

namespace qc::output {

// The seam where the logic tests take the program's standard streams; the
// program itself never redirects them.

// Redirects both streams (nullptr: back to stdout and stderr); waits for the
// lines already queued first.
void redirectStandardStreams(std::FILE* out, std::FILE* err);
// Held over every write to a redirected stream, so the test that reads it
// sees whole lines.
std::mutex& redirectedStreamsLock();

}  // namespace qc::output
