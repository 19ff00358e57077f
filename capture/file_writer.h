#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "capture/pipeline_stats.h"
#include "platform/asset_writer.h"
#include "platform/result.h"

namespace qc {

// The MPEG-4 file writer with its video and its audio input.
struct FileWriter {
  std::shared_ptr<platform::AssetWriter> writer;
  std::shared_ptr<platform::AssetWriterInput> videoInput;
  std::shared_ptr<platform::AssetWriterInput> audioInput;

  explicit operator bool() const { return writer != nullptr; }
};

// The writer step of the start: creates the writer at path, adds an HEVC input
// at the capture size and a stereo AAC input, and starts writing. Fails with
// the platform's error (also when the writer cannot start), or with code 2 or
// 5 when an input is refused; the file is removed then. Runs on the start's thread.
platform::Result<FileWriter> setUpWriter(platform::AssetWriterFactory& writers,
                                         const std::string& path, size_t width, size_t height,
                                         int64_t fps);

// The end of the file: writes the summary of what was recorded (nowSeconds on
// the host clock), marks both inputs finished and finishes the file. The
// completion runs once the writer has called back, on the writer's thread,
// whether or not finishing succeeded.
void finishWriter(FileWriter file, const PipelineStats& stats, double nowSeconds, int64_t fps,
                  std::function<void()> completion);

}  // namespace qc
