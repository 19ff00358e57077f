#include "platform/linux/capture/frame_scaler.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

namespace qc::linux_desktop {

FrameScaler::~FrameScaler() {
  sws_freeContext(context_);
}

void FrameScaler::convert(const uint8_t* source, int width, int height, int bytesPerRow,
                          platform::PixelBuffer& target) {
  if (width == target.width && height == target.height) {
    const size_t rowBytes = static_cast<size_t>(std::min(bytesPerRow, target.bytesPerRow));
    for (int row = 0; row < height; ++row) {
      std::memcpy(target.bytes.data() + static_cast<size_t>(row) * target.bytesPerRow,
                  source + static_cast<size_t>(row) * bytesPerRow, rowBytes);
    }
    return;
  }
  context_ =
      sws_getCachedContext(context_, width, height, AV_PIX_FMT_BGR0, target.width, target.height,
                           AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!context_) return;
  const uint8_t* sourcePlanes[] = {source};
  const int sourceStrides[] = {bytesPerRow};
  uint8_t* targetPlanes[] = {target.bytes.data()};
  const int targetStrides[] = {target.bytesPerRow};
  sws_scale(context_, sourcePlanes, sourceStrides, 0, height, targetPlanes, targetStrides);
}

}  // namespace qc::linux_desktop
