#pragma once

#include <cstddef>
#include <optional>

#include "capture/engine_options.h"
#include "capture/window_bounds.h"
#include "platform/capture_stream.h"
#include "platform/platform.h"
#include "platform/recordable_content.h"
#include "platform/result.h"

namespace qc {

// What the stream will capture, at which size.
struct CaptureTarget {
  platform::StreamContent content;
  size_t width = 0;  // pixels
  size_t height = 0;
  std::optional<WindowPlacement> window;  // a window capture's placement
};

// The window of options.windowId. Fails with code 3 (not in the content) or 4
// (no usable bounds).
platform::Result<CaptureTarget> chooseWindowTarget(const EngineOptions& options,
                                                   platform::Platform& platform,
                                                   const platform::RecordableContent& content);

// The display of options.displayId, else of options.displayIndex, minus the
// windows titled options.excludeWindowTitle. Fails with code 1 (index out of
// range).
platform::Result<CaptureTarget> chooseDisplayTarget(const EngineOptions& options,
                                                    platform::Screens& screens,
                                                    const platform::RecordableContent& content);

}  // namespace qc
