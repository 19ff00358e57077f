#pragma once

#include "platform/media_time.h"
#include "platform/sample_buffer.h"

namespace qc::test {

platform::MediaTime seconds(double value);  // nanosecond timescale, like the host clock
platform::SampleBuffer screenSample(platform::FrameStatus status, double presentationSeconds,
                                    bool withPixels = true);
platform::SampleBuffer completeFrame(double presentationSeconds);
platform::SampleBuffer idleFrame(double presentationSeconds);
platform::SampleBuffer audioSample(double presentationSeconds);

}  // namespace qc::test
