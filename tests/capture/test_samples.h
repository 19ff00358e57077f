#pragma once

#include "platform/media_sample.h"
#include "platform/media_time.h"

namespace qc::test {

platform::MediaTime seconds(double value);  // nanosecond timescale, like the host clock
platform::MediaSample screenSample(platform::FrameStatus status, double presentationSeconds,
                                   bool withPixels = true);
platform::MediaSample completeFrame(double presentationSeconds);
platform::MediaSample idleFrame(double presentationSeconds);
platform::MediaSample audioSample(double presentationSeconds);

}  // namespace qc::test
