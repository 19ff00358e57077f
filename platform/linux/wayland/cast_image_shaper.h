#pragma once

#include <memory>

#include "platform/frame_image.h"
#include "platform/linux/capture/frame_image_pool.h"
#include "platform/linux/media_module/media_services.h"
#include "platform/linux/wayland/raw_frame_converter.h"
#include "platform/linux/wayland/shared_output_window.h"
#include "platform/result.h"

namespace qc::linux_desktop {

// Turns a screen cast's images, as the compositor shares them, into the
// stream's frame images: cut to the recorded window when there is one, then
// scaled to the target size. Not thread-safe.
class CastImageShaper {
 public:
  // width, height: pixels; 0 keeps the size of what is scaled. window: none
  // keeps the whole image.
  CastImageShaper(int width, int height, std::shared_ptr<SharedOutputWindow> window,
                  std::unique_ptr<ImageScaler> scaler)
      : width_(width), height_(height), window_(std::move(window)), converter_(std::move(scaler)) {}

  // Null while the window is hidden or off the image: then the last image
  // repeats.
  platform::Result<std::shared_ptr<const platform::FrameImage>> shape(const RawVideoFrame& image);

 private:
  const int width_;
  const int height_;
  const std::shared_ptr<SharedOutputWindow> window_;
  RawFrameConverter converter_;
  std::unique_ptr<FrameImagePool> pool_;  // of the size last made
};

}  // namespace qc::linux_desktop
