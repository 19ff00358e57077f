#include "platform/linux/wayland/sway_window_recording.h"

#include <string>

#include "platform/linux/wayland/sway_ipc.h"
#include "platform/linux/wayland/sway_window_list.h"
#include "platform/linux/wayland/wayland_errors.h"
#include "platform/linux/wayland/wayland_outputs.h"
#include "platform/linux/wayland/window_recording_way.h"
#include "platform/permissions.h"

namespace qc::linux_desktop {
namespace {

platform::Error noSuchWindow(uint32_t windowId) {
  return waylandError(WaylandErrorCode::windowClosed,
                      "The window " + std::to_string(windowId) + " does not exist");
}

platform::Result<SwayView> readWindow(uint32_t windowId, const std::string& tree) {
  auto view = findSwayView(tree, windowId);
  if (!view) return view.error();
  if (!*view || !(*view)->description.bounds) return noSuchWindow(windowId);
  return **view;
}

std::string describeArea(const platform::Rect& area) {
  return "the area at " + std::to_string(static_cast<int>(area.x)) + "," +
         std::to_string(static_cast<int>(area.y)) + " of " +
         std::to_string(static_cast<int>(area.width)) + "x" +
         std::to_string(static_cast<int>(area.height));
}

// The shared output's logical rectangle: the output at the stream's
// position (the portal's size may be in pixels), or the only one.
platform::Result<platform::Rect> sharedOutput(const ScreenCastStream& source) {
  auto outputs = readWaylandOutputs();
  if (!outputs) return outputs.error();
  for (const WaylandOutput& output : *outputs) {
    const bool here = source.x && source.y && *source.x == output.x && *source.y == output.y;
    if (here || outputs->size() == 1) {
      return platform::Rect{static_cast<double>(output.x), static_cast<double>(output.y),
                            static_cast<double>(output.width), static_cast<double>(output.height)};
    }
  }
  return waylandError(WaylandErrorCode::windowElsewhere,
                      "The desktop does not say which screen it shares, so the window cannot be "
                      "found on it; record the display instead");
}

}  // namespace

std::optional<platform::Error> windowRecordingRefusal(uint32_t windowId) {
  const auto portalWindows = screenCastOffersWindows();
  const auto tree = swayRequest(SwayMessage::getTree);
  switch (chooseWindowRecordingWay(portalWindows && portalWindows.value(), tree.ok())) {
    case WindowRecordingWay::portalWindow:
      // The desktop's dialog picks the window (see PickedWindow); no other
      // id names one here.
      return waylandError(WaylandErrorCode::noWindowSource,
                          "Recording one window on this desktop takes --window-id " +
                              std::to_string(platform::kPickedWindowId) +
                              ", the window picked in the desktop's dialog");
    case WindowRecordingWay::refused:
      return waylandError(WaylandErrorCode::noWindowSource,
                          "Recording one window is not offered on Wayland: the desktop's "
                          "screen-cast portal shares whole screens; record the display instead");
    case WindowRecordingWay::sharedOutputCropped:
      break;
  }
  if (auto view = readWindow(windowId, tree.value()); !view) return view.error();
  return std::nullopt;
}

platform::Result<std::shared_ptr<SharedOutputWindow>> windowOnSharedOutput(
    uint32_t windowId, const ScreenCastStream& source) {
  const auto tree = swayRequest(SwayMessage::getTree);
  if (!tree) return tree.error();
  const auto view = readWindow(windowId, tree.value());
  if (!view) return view.error();
  const auto output = sharedOutput(source);
  if (!output) return output.error();
  const platform::Rect& window = *view.value().description.bounds;
  if (!output.value().contains({window.midX(), window.midY()})) {
    return waylandError(WaylandErrorCode::windowElsewhere,
                        "The window " + std::to_string(windowId) +
                            " is on another screen than the one the desktop shares (" +
                            describeArea(output.value()) +
                            "); move it there, or share its screen with QuilloryCapture "
                            "--request-screen-access");
  }
  return std::make_shared<SharedOutputWindow>(output.value(), window);
}

platform::Result<std::unique_ptr<SwayWindowFollower>> followWindow(
    uint32_t windowId, std::shared_ptr<SharedOutputWindow> area,
    std::shared_ptr<PipeWireCaptureStream> stream) {
  return SwayWindowFollower::start(windowId, std::move(area), [windowId, stream] {
    stream->endWithError(windowClosedError(windowId));
  });
}

}  // namespace qc::linux_desktop
