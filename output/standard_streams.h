#pragma once

#include <chrono>
#include <string>

namespace qc::output {

// Records and diagnostics go to stdout and stderr (or where
// stream_redirection.h sends them). Every line is queued and written by a
// thread of its stream, in order, so that a parent that does not read never
// blocks the recorder; when a stream's queue is full, new lines are dropped
// and counted.

// One line of standard output; the newline is added.
void writeOutputLine(std::string text);

// One diagnostic line on standard error, written by a single write.
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Who a diagnostic line speaks for; each has its prefix: "[QuilloryCapture] ",
// "[CaptureEngine] ", "[EventMonitor] ".
enum class LogSource { program, captureEngine, eventMonitor };
// One diagnostic line of a source, its prefix first.
void log(LogSource source, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Waits until every line queued so far has been written, or the deadline has
// passed; true when all were written.
bool flushStandardStreams(std::chrono::steady_clock::time_point deadline);

// Before the process ends: says on standard error how many lines were dropped,
// if any, then flushes until the deadline.
void finishStandardStreams(std::chrono::steady_clock::time_point deadline);

}  // namespace qc::output
