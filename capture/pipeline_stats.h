#pragma once

#include <cstdint>

namespace qc {

// What the sample pipeline has counted, taken on the sample queue as one value.
struct PipelineStats {
  uint64_t framesWritten = 0;        // video frames appended, complete and synthetic
  uint64_t framesComplete = 0;       // screen samples classified complete
  uint64_t framesIdle = 0;           // screen samples classified idle
  uint64_t framesSynthetic = 0;      // copies of the last complete image appended for idle samples
  uint64_t framesDropped = 0;        // frames the video input was not ready for
  uint64_t audioBuffersDropped = 0;  // audio buffers the audio input was not ready for
  double sessionWallStart = 0.0;     // host seconds when the session began; 0 before
};

}  // namespace qc
