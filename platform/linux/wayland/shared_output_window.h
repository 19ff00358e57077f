#pragma once

#include <functional>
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

  // Runs after each change of place, with the window's lock held: the
  // compositor sends no new image for a window that moved over a still
  // screen, so the last one is cut again. None stops it; once that returns,
  // the listener runs no more.
  void setChangeListener(std::function<void()> changed);
  // Runs at the start of each inImage, never under the window's lock: the
  // window's follower catches up with what it was told. None stops it; once
  // that returns, it runs no more.
  void setBeforeImage(std::function<void()> beforeImage);

  // The window in an image of the whole output of width x height pixels,
  // which gives the output's scale; none while it is hidden. It may reach
  // past the image's edges.
  std::optional<PixelRect> inImage(int width, int height);

 private:
  void place(const std::optional<platform::Rect>& window);

  const platform::Rect output_;
  std::mutex mutex_;
  std::optional<platform::Rect> window_;  // none while hidden; guarded by mutex_
  std::function<void()> changed_;         // guarded by mutex_
  std::mutex beforeImageMutex_;           // held while beforeImage_ runs, before mutex_
  std::function<void()> beforeImage_;     // guarded by beforeImageMutex_
};

}  // namespace qc::linux_desktop
