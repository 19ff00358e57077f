#include "capture/capture_errors.h"

#include <string>

namespace qc {
namespace {

platform::Error captureError(long code, std::string description) {
  return {kCaptureErrorDomain, code, std::move(description)};
}

}  // namespace

platform::Error displayIndexOutOfRangeError(int64_t displayIndex, size_t displayCount) {
  return captureError(1, "Display index " + std::to_string(displayIndex) + " out of range (found " +
                             std::to_string(displayCount) + ")");
}

platform::Error cannotAddVideoInputError() {
  return captureError(2, "Cannot add video input to AVAssetWriter");
}

platform::Error windowNotFoundError(uint32_t windowId) {
  return captureError(3,
                      "Window id " + std::to_string(windowId) + " not found in shareable content");
}

platform::Error windowHasNoBoundsError(uint32_t windowId) {
  return captureError(4, "Window id " + std::to_string(windowId) + " has no readable bounds");
}

platform::Error cannotAddAudioInputError() {
  return captureError(5, "Cannot add audio input to AVAssetWriter");
}

platform::Error stoppedBeforeStartError() {
  return captureError(6, "Recording stopped before capture started");
}

}  // namespace qc
