#pragma once

#include <cstdint>

namespace qc::platform {

// The frame rate a recording runs at when none is asked for.
inline constexpr int32_t kDefaultFrameRate = 60;
// The fastest frame rate recorded: a whole number of the file's 90 kHz ticks
// per frame, and one the encoder keeps up with on two busy cores, where at
// 240 it drops most frames and a stop waits seconds for the queued ones.
inline constexpr int32_t kFastestFrameRate = 120;

// The frame rate a recording asked for fps runs at: fps where it can be
// kept, the default where fps is no rate (0 or below), the fastest above it.
int32_t recordedFrameRate(int64_t fps);

}  // namespace qc::platform
