#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/main_queue.h"
#include "platform/platform.h"

namespace qc {

// The recording engine: one per recording run, always owned by a shared_ptr.
class CaptureEngine : public std::enable_shared_from_this<CaptureEngine> {
 public:
  CaptureEngine(platform::Platform& platform, platform::MainQueue& mainQueue, int64_t displayIndex,
                uint32_t displayId, bool hasDisplayId, uint32_t windowId, bool hasWindowId,
                std::optional<std::string> excludeWindowTitle, std::string outputPath, int64_t fps);

  // Starts asynchronously; the completion runs once, on any thread.
  void startWithCompletion(std::function<void(std::optional<platform::Error>)> completion);
  // Main queue only. The completion runs once, on any thread, when the file is
  // finished (at once when there is nothing to finish).
  void stopWithCompletion(std::function<void()> completion);
  void stop();
  // Main queue only.
  void pause();
  void resume();
};

}  // namespace qc
