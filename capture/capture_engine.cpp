#include "capture/capture_engine.h"

namespace qc {

CaptureEngine::CaptureEngine(platform::Platform& platform, platform::MainQueue& mainQueue,
                             EngineOptions options)
    : platform_(platform),
      mainQueue_(mainQueue),
      options_(std::move(options)),
      sampleQueue_(std::make_shared<platform::SerialQueue>("ql.capture.sample")) {}

std::shared_ptr<platform::CaptureStream> CaptureEngine::stream() const {
  std::lock_guard<std::mutex> lock(lifecycleMutex_);
  return stream_;
}

}  // namespace qc
