#include "output/standard_streams.h"

#include <atomic>
#include <cstdarg>
#include <string>

namespace qc::output {
namespace {

std::atomic<std::FILE*> gOut{nullptr};
std::atomic<std::FILE*> gErr{nullptr};

}  // namespace

std::FILE* standardOutput() {
  std::FILE* out = gOut.load();
  return out ? out : stdout;
}

std::FILE* standardError() {
  std::FILE* err = gErr.load();
  return err ? err : stderr;
}

void redirectStandardStreams(std::FILE* out, std::FILE* err) {
  gOut = out;
  gErr = err;
}

std::mutex& standardOutputLock() {
  static std::mutex lock;
  return lock;
}

void logLine(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  std::FILE* err = standardError();
  if (static_cast<size_t>(length) < sizeof small) {
    std::fwrite(small, 1, length, err);
  } else {
    std::string large(length + 1, '\0');
    std::vsnprintf(large.data(), large.size(), format, again);
    std::fwrite(large.data(), 1, length, err);
  }
  va_end(again);
  std::fflush(err);
}

}  // namespace qc::output
