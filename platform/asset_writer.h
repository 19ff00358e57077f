#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/media_time.h"
#include "platform/result.h"
#include "platform/sample_buffer.h"

namespace qc::platform {

// Frames are never reordered: each is encoded as it comes (no B-frames).
struct VideoCompressionProperties {
  int64_t averageBitRate = 0;  // bits per second
  int64_t expectedSourceFrameRate = 0;
  int64_t maxKeyFrameInterval = 0;  // frames
};

// HEVC video at the capture size.
struct VideoSettings {
  uint64_t width = 0;
  uint64_t height = 0;
  VideoCompressionProperties compression;
};

constexpr uint32_t kAudioFormatMPEG4AAC = 0x61616320;  // 'aac '

struct AudioSettings {
  uint32_t formatID = 0;
  int32_t sampleRate = 0;
  int32_t channels = 0;
  int32_t bitRate = 0;
};

enum class WriterStatus {
  unknown,
  writing,
  completed,
  failed,
  cancelled,  // dropped before it held a sample; its file is gone
};

// One track's input, fed in real time: isReadyForMoreMediaData and
// appendSampleBuffer are called on the sample queue and never wait; an input
// that cannot keep up says it is not ready.
class AssetWriterInput {
 public:
  virtual ~AssetWriterInput() = default;
  virtual bool isReadyForMoreMediaData() = 0;
  virtual bool appendSampleBuffer(const SampleBuffer& sample) = 0;
  virtual void markAsFinished() = 0;
};

// An MPEG-4 file being written. Thread-safe.
class AssetWriter {
 public:
  virtual ~AssetWriter() = default;
  virtual std::shared_ptr<AssetWriterInput> makeVideoInput(const VideoSettings& settings) = 0;
  virtual std::shared_ptr<AssetWriterInput> makeAudioInput(const AudioSettings& settings) = 0;
  virtual bool canAddInput(const AssetWriterInput& input) = 0;
  virtual void addInput(std::shared_ptr<AssetWriterInput> input) = 0;
  // Opens the tracks; a writer that cannot start stays failed and takes no
  // samples.
  virtual Result<void> startWriting() = 0;
  virtual WriterStatus status() = 0;
  virtual std::optional<Error> error() = 0;
  // Sample times are written relative to this time.
  virtual void startSessionAtSourceTime(MediaTime time) = 0;
  // Completes the file; the completion runs once, on a thread of the writer's
  // choosing, after which status() and error() tell the outcome.
  virtual void finishWriting(std::function<void()> completion) = 0;
  // Abandons the file before finishing has begun: nothing more is written and
  // the file this writer created is removed (a file put at its path by anyone
  // else is left alone). Returns once the file is gone.
  virtual void cancelWriting() = 0;
};

class AssetWriterFactory {
 public:
  virtual ~AssetWriterFactory() = default;
  // A writer for a new MPEG-4 file at path, or why there is none.
  virtual Result<std::shared_ptr<AssetWriter>> createWriter(const std::string& path) = 0;
};

}  // namespace qc::platform
