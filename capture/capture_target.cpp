#include <algorithm>

#include "capture/capture_engine.h"
#include "capture/capture_errors.h"
#include "capture/capture_size.h"
#include "capture/encoder_settings.h"
#include "capture/window_bounds.h"
#include "output/records.h"
#include "output/standard_streams.h"

namespace qc {
namespace {

double bitRateMbps(size_t width, size_t height, int64_t fps) {
  return static_cast<double>(captureBitRate(width, height, fps)) / 1'000'000.0;
}

// The display's scale: that of the first screen numbered with its id, if any.
double displayScaleFactor(platform::Screens& screens, uint32_t displayID) {
  for (const platform::Screen& screen : screens.screens()) {
    if (screen.number == displayID) {
      return screen.backingScaleFactor > 0 ? screen.backingScaleFactor : 1.0;
    }
  }
  return 1.0;
}

}  // namespace

std::optional<CaptureEngine::CaptureTarget> CaptureEngine::chooseWindowTarget(
    const platform::ShareableContent& content, std::optional<platform::Error>& error) {
  const auto window = std::find_if(content.windows.begin(), content.windows.end(),
                                   [this](const platform::WindowInfo& candidate) {
                                     return candidate.windowID == *options_.windowId;
                                   });
  if (window == content.windows.end()) {
    error = windowNotFoundError(*options_.windowId);
    return std::nullopt;
  }

  platform::Rect bounds;
  double scaleFactor = 1.0;
  if (!getWindowBounds(platform_.windowList(), platform_.screens(), *options_.windowId, bounds,
                       scaleFactor)) {
    error = windowHasNoBoundsError(*options_.windowId);
    return std::nullopt;
  }
  lastWindowBounds_ = bounds;
  lastWindowScaleFactor_ = scaleFactor;
  output::emitBoundsEvent(bounds.x, bounds.y, bounds.width, bounds.height, scaleFactor);

  const CaptureSize size = windowCaptureSize(bounds.width, bounds.height, scaleFactor);
  output::logLine(
      "[CaptureEngine] using window id=%u bounds=%.1fx%.1f@%.1f,%.1f capture=%zux%zu "
      "bitrate=%.1fMbps\n",
      *options_.windowId, bounds.width, bounds.height, bounds.x, bounds.y, size.width, size.height,
      bitRateMbps(size.width, size.height, options_.fps));
  return CaptureTarget{platform::ContentFilter::forWindow(*window), size.width, size.height};
}

std::optional<CaptureEngine::CaptureTarget> CaptureEngine::chooseDisplayTarget(
    const platform::ShareableContent& content, std::optional<platform::Error>& error) {
  const std::vector<platform::DisplayInfo>& displays = content.displays;
  auto display = displays.end();
  if (options_.displayId.has_value()) {
    display = std::find_if(displays.begin(), displays.end(),
                           [this](const platform::DisplayInfo& candidate) {
                             return candidate.displayID == *options_.displayId;
                           });
    if (display == displays.end()) {
      output::logLine(
          "[CaptureEngine] warning: display id %u not found; falling back to display index %ld\n",
          *options_.displayId, options_.displayIndex);
    }
  }
  if (display == displays.end()) {
    if (options_.displayIndex < 0 ||
        options_.displayIndex >= static_cast<int64_t>(displays.size())) {
      error = displayIndexOutOfRangeError(options_.displayIndex, displays.size());
      return std::nullopt;
    }
    display = displays.begin() + options_.displayIndex;
  }

  const double scaleFactor = displayScaleFactor(platform_.screens(), display->displayID);
  CaptureSize size = displayCaptureSize(display->width, display->height, scaleFactor);
  const CaptureSize unadjusted = size;
  if (makeEvenForHEVC(size)) {
    output::logLine(
        "[CaptureEngine] warning: odd display size %zux%zu; using even size %zux%zu for HEVC\n",
        unadjusted.width, unadjusted.height, size.width, size.height);
  }
  output::logLine(
      "[CaptureEngine] using display id=%u size=%zux%zu capture=%zux%zu bitrate=%.1fMbps "
      "(available=%lu)\n",
      display->displayID, static_cast<size_t>(display->width), static_cast<size_t>(display->height),
      size.width, size.height, bitRateMbps(size.width, size.height, options_.fps), displays.size());

  std::vector<platform::WindowInfo> excluded;
  if (options_.excludeWindowTitle) {
    std::copy_if(content.windows.begin(), content.windows.end(), std::back_inserter(excluded),
                 [this](const platform::WindowInfo& window) {
                   return window.title == options_.excludeWindowTitle;
                 });
    if (excluded.empty()) {
      output::logLine("[CaptureEngine] warning: no window found with title '%s'\n",
                      options_.excludeWindowTitle->c_str());
    }
  }
  return CaptureTarget{platform::ContentFilter::forDisplay(*display, std::move(excluded)),
                       size.width, size.height};
}

}  // namespace qc
