#pragma once

#include <mutex>
#include <optional>

#include "platform/geometry.h"
#include "platform/linux/wayland/raw_frame_converter.h"

namespace qc::linux_desktop {

// Where the recorded window lies on the output the portal shares, in the
// desktop's logical coordinates (points): the window's follower moves it,
// PipeWire's thread crops each image to it. Thread-safe.
class SharedOutputWindow {
 public:
  // output: the shared output's logical rectangle; window: where the window
  // is at the start.
  SharedOutputWindow(const platform::Rect& output, const platform::Rect& window)
      : output_(output), window_(window) {}

  void moveTo(const platform::Rect& window);
  // Not on screen (another workspace): images are skipped, the last repeats.
  void hide();

  // The window in an image of the whole output of width x height pixels,
  // which gives the output's scale; none while it is hidden. It may reach
  // past the image's edges.
  std::optional<PixelRect> inImage(int width, int height) const;

 private:
  const platform::Rect output_;
  mutable std::mutex mutex_;
  std::optional<platform::Rect> window_;  // none while hidden; guarded by mutex_
};

}  // namespace qc::linux_desktop
