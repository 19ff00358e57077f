#include "output/standard_streams.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdarg>

#include "output/line_writer.h"
#include "output/pipe_write.h"
#include "output/stream_redirection.h"

namespace qc::output {
namespace {

// Room for some seconds of records and diagnostics beyond what the pipe
// itself holds; beyond it a parent that does not read loses lines.
constexpr size_t kQueueCapacityBytes = 256 * 1024;

std::atomic<std::FILE*> gOut{nullptr};
std::atomic<std::FILE*> gErr{nullptr};

// Writes to the process's own stream by its descriptor, so no stdio buffer is
// involved, or to the stream a test put in its place.
LineWriter::Sink sinkFor(const std::atomic<std::FILE*>& redirected, int fd) {
  return [&redirected, fd](std::string_view line) {
    if (std::FILE* file = redirected.load()) {
      std::lock_guard lock(redirectedStreamsLock());
      const bool ok = std::fwrite(line.data(), 1, line.size(), file) == line.size();
      return std::fflush(file) == 0 && ok;
    }
    return writeAll(fd, line);
  };
}

LineWriter& outputWriter() {
  // Records go straight into the parent's pipe or socket while it reads: one
  // thread wake-up less between an input event and its line.
  static LineWriter writer(
      kQueueCapacityBytes, sinkFor(gOut, STDOUT_FILENO),
      [](std::string_view line) -> std::optional<size_t> {
        if (gOut.load()) return 0;
        return writeWithoutWaiting(STDOUT_FILENO, line);
      },
      "stdout");
  return writer;
}

LineWriter& errorWriter() {
  static LineWriter writer(kQueueCapacityBytes, sinkFor(gErr, STDERR_FILENO), {}, "stderr");
  return writer;
}

std::string formatted(const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<size_t>(length));
  }
  va_end(again);
  return text;
}

}  // namespace

void redirectStandardStreams(std::FILE* out, std::FILE* err) {
  flushStandardStreams(std::chrono::steady_clock::now() + std::chrono::hours(1));
  std::lock_guard lock(redirectedStreamsLock());
  gOut = out;
  gErr = err;
}

std::mutex& redirectedStreamsLock() {
  static std::mutex lock;
  return lock;
}

void writeOutputLine(std::string text) {
  text.push_back('\n');
  outputWriter().push(std::move(text));
}

void logLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatted(format, args);
  va_end(args);
  if (!text.empty()) errorWriter().push(std::move(text));
}

void log(LogSource source, const char* format, ...) {
  static constexpr const char* kPrefixes[] = {"[QuilloryCapture] ", "[CaptureEngine] ",
                                              "[EventMonitor] "};
  va_list args;
  va_start(args, format);
  std::string text = kPrefixes[static_cast<size_t>(source)] + formatted(format, args);
  va_end(args);
  errorWriter().push(std::move(text));
}

bool flushStandardStreams(std::chrono::steady_clock::time_point deadline) {
  const bool outWritten = outputWriter().waitUntilWritten(deadline);
  return errorWriter().waitUntilWritten(deadline) && outWritten;
}

void finishStandardStreams(std::chrono::steady_clock::time_point deadline) {
  flushStandardStreams(deadline);
  const uint64_t outDropped = outputWriter().droppedCount();
  const uint64_t errDropped = errorWriter().droppedCount();
  if (outDropped > 0 || errDropped > 0) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "[QuilloryCapture] warning: lines dropped because the parent did not read them: "
                  "stdout=%" PRIu64 " stderr=%" PRIu64 "\n",
                  outDropped, errDropped);
    errorWriter().push(line, true);
    // The count goes out even when the lines before it used up the time.
    errorWriter().waitUntilWritten(
        std::max(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(100)));
  }
}

}  // namespace qc::output
