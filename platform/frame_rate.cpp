#include "platform/frame_rate.h"

namespace qc::platform {

int32_t recordedFrameRate(int64_t fps) {
  if (fps <= 0) return kDefaultFrameRate;
  if (fps > kFastestFrameRate) return kFastestFrameRate;
  return static_cast<int32_t>(fps);
}

}  // namespace qc::platform
