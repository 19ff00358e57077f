#include "test_samples.h"

#include <memory>

namespace qc::test {

platform::MediaTime seconds(double value) {
  return platform::MediaTime::fromSeconds(value, 1'000'000'000);
}

platform::MediaSample screenSample(platform::FrameStatus status, double presentationSeconds,
                                   bool withPixels) {
  platform::MediaSample sample;
  sample.frameStatus = status;
  if (withPixels) {
    auto pixels = std::make_shared<platform::FrameImage>();
    pixels->width = 2;
    pixels->height = 2;
    pixels->bytesPerRow = 8;
    pixels->bytes.assign(16, 0);
    sample.image = std::move(pixels);
  }
  sample.timing = platform::SampleTiming{
      platform::MediaTime::make(1, 60), seconds(presentationSeconds), seconds(presentationSeconds)};
  return sample;
}

platform::MediaSample completeFrame(double presentationSeconds) {
  return screenSample(platform::FrameStatus::complete, presentationSeconds);
}

platform::MediaSample idleFrame(double presentationSeconds) {
  return screenSample(platform::FrameStatus::idle, presentationSeconds, false);
}

platform::MediaSample audioSample(double presentationSeconds) {
  platform::MediaSample sample;
  auto audio = std::make_shared<platform::AudioPayload>();
  audio->samples.assign(960, 0.0f);
  sample.audio = std::move(audio);
  sample.timing =
      platform::SampleTiming{platform::MediaTime::make(480, 48000), seconds(presentationSeconds),
                             platform::MediaTime::invalid()};
  return sample;
}

}  // namespace qc::test
