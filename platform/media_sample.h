#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/frame_image.h"
#include "platform/media_time.h"

namespace qc::platform {

// Frame status attached to screen samples by the capture stream: a new
// picture, or the screen has not changed since the last one.
enum class FrameStatus : long { complete = 0, idle = 1 };

// Interleaved float32 stereo at 48 kHz.
struct AudioPayload {
  std::vector<float> samples;
  int channels = 2;
  int sampleRate = 48000;
  size_t frameCount() const { return channels > 0 ? samples.size() / channels : 0; }
};

// One delivered media sample. Copying is cheap: the pixels and the audio are
// shared, never copied.
struct MediaSample {
  // Screen samples only: a new picture, or the screen unchanged.
  FrameStatus frameStatus = FrameStatus::complete;
  // Screen frames the stream dropped just before this one because the
  // output's queue was full.
  uint64_t framesDroppedBefore = 0;
  std::shared_ptr<const FrameImage> image;
  std::shared_ptr<const AudioPayload> audio;
  // Absent when the source could not time the sample.
  std::optional<SampleTiming> timing;

  MediaTime presentationTime() const {
    return timing ? timing->presentationTime : MediaTime::invalid();
  }

  // A copy of this sample that carries exactly the given timing entry.
  MediaSample copyWithTiming(const SampleTiming& newTiming) const {
    MediaSample copy = *this;
    copy.timing = newTiming;
    return copy;
  }

  // A ready video sample around an existing image; none without an image.
  static std::optional<MediaSample> fromImage(std::shared_ptr<const FrameImage> pixels,
                                              const SampleTiming& timing) {
    if (!pixels) return std::nullopt;
    MediaSample sample;
    sample.image = std::move(pixels);
    sample.timing = timing;
    return sample;
  }
};

}  // namespace qc::platform
