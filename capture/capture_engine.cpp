#include "capture/capture_engine.h"

namespace qc {

CaptureEngine::CaptureEngine(platform::Platform& platform, platform::MainQueue& mainQueue,
                             int64_t displayIndex, uint32_t displayId, bool hasDisplayId,
                             uint32_t windowId, bool hasWindowId,
                             std::optional<std::string> excludeWindowTitle, std::string outputPath,
                             int64_t fps)
    : platform_(platform),
      mainQueue_(mainQueue),
      displayIndex_(displayIndex),
      displayId_(displayId),
      hasDisplayId_(hasDisplayId),
      windowId_(windowId),
      hasWindowId_(hasWindowId),
      excludeWindowTitle_(std::move(excludeWindowTitle)),
      outputPath_(std::move(outputPath)),
      fps_(fps),
      sampleQueue_(std::make_shared<platform::SerialQueue>("ql.capture.sample")) {}

std::shared_ptr<platform::CaptureStream> CaptureEngine::stream() const {
  std::lock_guard<std::mutex> lock(lifecycleMutex_);
  return stream_;
}

}  // namespace qc
