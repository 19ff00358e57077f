#include "platform/linux/capture/frame_scaler.h"

#include <algorithm>
#include <cstring>
#include <string>

extern "C" {
#include <libswscale/swscale.h>
}

#include "platform/linux/x11/x11_errors.h"

namespace qc::linux_desktop {
namespace {

std::string sizes(int width, int height, const platform::FrameImage& target) {
  return std::to_string(width) + "x" + std::to_string(height) + " to " +
         std::to_string(target.width) + "x" + std::to_string(target.height);
}

}  // namespace

FrameScaler::~FrameScaler() {
  sws_freeContext(context_);
}

platform::Result<void> FrameScaler::convert(const uint8_t* source, int width, int height,
                                            int bytesPerRow, platform::FrameImage& target) {
  if (width == target.width && height == target.height) {
    const size_t rowBytes = static_cast<size_t>(std::min(bytesPerRow, target.bytesPerRow));
    for (int row = 0; row < height; ++row) {
      std::memcpy(target.bytes.data() + static_cast<size_t>(row) * target.bytesPerRow,
                  source + static_cast<size_t>(row) * bytesPerRow, rowBytes);
    }
    return {};
  }
  context_ =
      sws_getCachedContext(context_, width, height, AV_PIX_FMT_BGR0, target.width, target.height,
                           AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!context_) {
    return x11Error(X11ErrorCode::scalingFailed, "Cannot scale " + sizes(width, height, target));
  }
  const uint8_t* sourcePlanes[] = {source};
  const int sourceStrides[] = {bytesPerRow};
  uint8_t* targetPlanes[] = {target.bytes.data()};
  const int targetStrides[] = {target.bytesPerRow};
  if (sws_scale(context_, sourcePlanes, sourceStrides, 0, height, targetPlanes, targetStrides) !=
      target.height) {
    return x11Error(X11ErrorCode::scalingFailed,
                    "Scaling " + sizes(width, height, target) + " left rows unwritten");
  }
  return {};
}

}  // namespace qc::linux_desktop
