#include "support/captured_streams.h"

#include <cstdlib>
#include <mutex>

#include "output/standard_streams.h"
#include "output/stream_redirection.h"

namespace qc::test {

CapturedStreams::CapturedStreams()
    : out_(open_memstream(&outBuffer_, &outSize_)), err_(open_memstream(&errBuffer_, &errSize_)) {
  output::redirectStandardStreams(out_, err_);
}

CapturedStreams::~CapturedStreams() {
  output::redirectStandardStreams(nullptr, nullptr);
  std::fclose(out_);
  std::fclose(err_);
  std::free(outBuffer_);
  std::free(errBuffer_);
}

std::string CapturedStreams::out() {
  output::flushStandardStreams(std::chrono::steady_clock::now() + std::chrono::hours(1));
  std::lock_guard<std::mutex> lock(output::redirectedStreamsLock());
  std::fflush(out_);
  return std::string(outBuffer_, outSize_);
}

std::string CapturedStreams::err() {
  output::flushStandardStreams(std::chrono::steady_clock::now() + std::chrono::hours(1));
  std::lock_guard<std::mutex> lock(output::redirectedStreamsLock());
  std::fflush(err_);
  return std::string(errBuffer_, errSize_);
}

}  // namespace qc::test
