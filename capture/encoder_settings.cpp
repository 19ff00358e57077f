#include "capture/encoder_settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qc {
namespace {

constexpr double kBitsPerPixelPerFrame = 0.07;
constexpr double kMinimumBitRate = 20'000'000;
constexpr double kMaximumBitRate = 100'000'000;
constexpr int64_t kMinimumKeyFrameInterval = 60;

// Two seconds of frames, at least the minimum; past 64 bits, the most they hold.
int64_t keyFrameInterval(int64_t fps) {
  if (fps <= kMinimumKeyFrameInterval / 2) return kMinimumKeyFrameInterval;
  constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
  return fps > kMost / 2 ? kMost : 2 * fps;
}

}  // namespace

int64_t captureBitRate(uint64_t width, uint64_t height, int64_t fps) {
  const double w = static_cast<double>(std::max<uint64_t>(width, 1));
  const double h = static_cast<double>(std::max<uint64_t>(height, 1));
  const double f = static_cast<double>(std::max<int64_t>(fps, 1));
  const double raw =
      std::clamp(w * h * f * kBitsPerPixelPerFrame, kMinimumBitRate, kMaximumBitRate);
  return std::llround(raw);
}

platform::VideoSettings CaptureVideoSettings(uint64_t width, uint64_t height, int64_t fps) {
  platform::VideoSettings settings;
  settings.width = width;
  settings.height = height;
  settings.compression.averageBitRate = captureBitRate(width, height, fps);
  settings.compression.expectedSourceFrameRate = fps;
  settings.compression.maxKeyFrameInterval = keyFrameInterval(fps);
  return settings;
}

platform::AudioSettings CaptureAudioSettings() {
  return {48000, 2, 192000};
}

}  // namespace qc
