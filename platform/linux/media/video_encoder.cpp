#include "platform/linux/media/video_encoder.h"

#include <algorithm>
#include <climits>
#include <filesystem>

#include "platform/frame_rate.h"

namespace qc::linux_desktop {

int64_t expectedFrameRate(const platform::VideoSettings& settings) {
  return platform::recordedFrameRate(settings.compression.expectedSourceFrameRate);
}

int maxKeyFrameInterval(const platform::VideoSettings& settings) {
  return static_cast<int>(
      std::clamp<int64_t>(settings.compression.maxKeyFrameInterval, 0, INT_MAX));
}

platform::Result<Mp4TrackFormat> videoTrackFormat(const VideoEncoder& encoder) {
  auto record = encoder.configurationRecord();
  if (!record) return record.error();
  Mp4TrackFormat format;
  format.timescale = VideoEncoder::kTicksPerSecond;
  format.width = encoder.width();
  format.height = encoder.height();
  format.sampleEntry = hevcSampleEntry(format.width, format.height, *record);
  return format;
}

bool hardwareEncoderMayExist() {
  std::error_code error;
  if (std::filesystem::exists("/dev/nvidiactl", error)) return true;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace qc::linux_desktop
