#include "capture/capture_target.h"

#include <algorithm>

#include "capture/capture_errors.h"
#include "capture/capture_size.h"
#include "capture/encoder_settings.h"
#include "output/standard_streams.h"
#include "platform/frame_rate.h"

namespace qc {
namespace {

double bitRateMbps(size_t width, size_t height, int64_t fps) {
  return static_cast<double>(captureBitRate(width, height, fps)) / 1'000'000.0;
}

// The display's scale: that of the first screen numbered with its id, if any.
double displayScaleFactor(platform::Screens& screens, uint32_t displayId) {
  for (const platform::Screen& screen : screens.screens()) {
    if (screen.id == displayId) {
      return screen.scale > 0 ? screen.scale : 1.0;
    }
  }
  return 1.0;
}

}  // namespace

platform::Result<CaptureTarget> chooseWindowTarget(const EngineOptions& options,
                                                   platform::Platform& platform,
                                                   const platform::RecordableContent& content) {
  const uint32_t windowId = *options.windowId;
  const auto window = std::find_if(
      content.windows.begin(), content.windows.end(),
      [windowId](const platform::WindowInfo& candidate) { return candidate.id == windowId; });
  if (window == content.windows.end()) return windowNotFoundError(windowId);

  const auto placement = getWindowBounds(platform.windowList(), platform.screens(), windowId);
  if (!placement) return windowHasNoBoundsError(windowId);
  const platform::Rect& bounds = placement->bounds;

  const CaptureSize size = windowCaptureSize(bounds.width, bounds.height, placement->scaleFactor);
  output::log(output::LogSource::captureEngine,
              "using window id=%u bounds=%.1fx%.1f@%.1f,%.1f capture=%zux%zu "
              "bitrate=%.1fMbps\n",
              windowId, bounds.width, bounds.height, bounds.x, bounds.y, size.width, size.height,
              bitRateMbps(size.width, size.height, platform::recordedFrameRate(options.fps)));
  return CaptureTarget{platform::StreamContent::forWindow(*window), size.width, size.height,
                       placement};
}

platform::Result<CaptureTarget> chooseDisplayTarget(const EngineOptions& options,
                                                    platform::Screens& screens,
                                                    const platform::RecordableContent& content) {
  const std::vector<platform::DisplayInfo>& displays = content.displays;
  auto display = displays.end();
  if (options.displayId) {
    display = std::find_if(displays.begin(), displays.end(),
                           [&options](const platform::DisplayInfo& candidate) {
                             return candidate.id == *options.displayId;
                           });
    if (display == displays.end()) {
      output::log(output::LogSource::captureEngine,
                  "warning: display id %u not found; falling back to display index %ld\n",
                  *options.displayId, options.displayIndex);
    }
  }
  if (display == displays.end()) {
    if (options.displayIndex < 0 || options.displayIndex >= static_cast<int64_t>(displays.size())) {
      return displayIndexOutOfRangeError(options.displayIndex, displays.size());
    }
    display = displays.begin() + options.displayIndex;
  }

  const double scaleFactor = displayScaleFactor(screens, display->id);
  CaptureSize size = displayCaptureSize(display->width, display->height, scaleFactor);
  const CaptureSize unadjusted = size;
  if (makeEvenForHEVC(size)) {
    output::log(output::LogSource::captureEngine,
                "warning: odd display size %zux%zu; using even size %zux%zu for HEVC\n",
                unadjusted.width, unadjusted.height, size.width, size.height);
  }
  output::log(output::LogSource::captureEngine,
              "using display id=%u size=%zux%zu capture=%zux%zu bitrate=%.1fMbps "
              "(available=%lu)\n",
              display->id, static_cast<size_t>(display->width),
              static_cast<size_t>(display->height), size.width, size.height,
              bitRateMbps(size.width, size.height, platform::recordedFrameRate(options.fps)),
              displays.size());

  std::vector<platform::WindowInfo> excluded;
  if (options.excludeWindowTitle) {
    std::copy_if(content.windows.begin(), content.windows.end(), std::back_inserter(excluded),
                 [&options](const platform::WindowInfo& window) {
                   return window.title == options.excludeWindowTitle;
                 });
    if (excluded.empty()) {
      output::log(output::LogSource::captureEngine, "warning: no window found with title '%s'\n",
                  options.excludeWindowTitle->c_str());
    }
  }
  return CaptureTarget{platform::StreamContent::forDisplay(*display, std::move(excluded)),
                       size.width, size.height, std::nullopt};
}

}  // namespace qc
