#pragma once

#include <cstdint>

#include "platform/media_writer.h"

namespace qc {

// Average video bit rate in bits per second: 0.07 bits per pixel per frame,
// kept between 20 and 100 Mbit/s.
int64_t captureBitRate(uint64_t width, uint64_t height, int64_t fps);

// HEVC at the capture size, two seconds (at least 60 frames) between key frames.
platform::VideoSettings CaptureVideoSettings(uint64_t width, uint64_t height, int64_t fps);
// Stereo AAC at 48 kHz, 192 kbit/s.
platform::AudioSettings CaptureAudioSettings();

}  // namespace qc
