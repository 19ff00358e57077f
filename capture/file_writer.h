#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "capture/pipeline_stats.h"
#include "platform/media_writer.h"
#include "platform/result.h"

namespace qc {

// The writer step of the start: opens the file at path with an HEVC track at
// the capture size and a stereo AAC track. Fails with the platform's error,
// or with code 2 or 5 when the writer refuses the video or the audio
// settings; no file is left then. Runs on the start's thread.
platform::Result<std::shared_ptr<platform::MediaWriter>> setUpWriter(
    platform::MediaWriters& writers, const std::string& path, size_t width, size_t height,
    int64_t fps);

// The end of the file: writes the summary of what was recorded (nowSeconds on
// the host clock), ends both tracks and finishes the file. The completion runs
// once the writer has called back, on the writer's thread, whether or not
// finishing succeeded.
void finishWriter(std::shared_ptr<platform::MediaWriter> writer, const PipelineStats& stats,
                  double nowSeconds, int64_t fps, std::function<void()> completion);

}  // namespace qc
