#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/media_sample.h"
#include "platform/media_time.h"
#include "platform/result.h"

namespace qc::platform {

// Frames are never reordered: each is encoded as it comes (no B-frames).
struct VideoCompression {
  int64_t averageBitRate = 0;  // bits per second
  int64_t expectedSourceFrameRate = 0;
  int64_t maxKeyFrameInterval = 0;  // frames
};

// HEVC video at the capture size.
struct VideoSettings {
  uint64_t width = 0;
  uint64_t height = 0;
  VideoCompression compression;
};

// AAC sound.
struct AudioSettings {
  int32_t sampleRate = 0;
  int32_t channels = 0;
  int32_t bitRate = 0;
};

// The file's two tracks.
struct WriterSettings {
  VideoSettings video;
  AudioSettings audio;
};

// The writer's own failures that a caller tells apart, by code in this domain.
inline constexpr char kWriterErrorDomain[] = "MediaWriter";
enum class WriterErrorCode : long {
  videoSettingsRefused = 1,  // the writer cannot make video with these settings
  audioSettingsRefused = 2,  // nor sound with these
};

enum class WriterStatus {
  writing,
  completed,
  failed,
  cancelled,  // dropped before it held a sample; its file is gone
};

// One track, fed in real time: isReady and append are called on the sample
// queue and never wait; a track that cannot keep up says it is not ready.
class WriterTrack {
 public:
  virtual ~WriterTrack() = default;
  virtual bool isReady() = 0;
  // False when the sample was not taken: the track ended, the sample cannot
  // be written where it is, or the writer failed (error() says why).
  [[nodiscard]] virtual bool append(const MediaSample& sample) = 0;
  // No more samples come.
  virtual void end() = 0;
};

// An MPEG-4 file being written, its tracks open. Thread-safe.
class MediaWriter {
 public:
  virtual ~MediaWriter() = default;
  virtual WriterTrack& video() = 0;
  virtual WriterTrack& audio() = 0;
  // Sample times are written relative to this time.
  virtual void startSession(MediaTime time) = 0;
  virtual WriterStatus status() = 0;
  // What failed the writer, once its status is failed.
  virtual std::optional<Error> error() = 0;
  // Completes the file; the completion runs once, on a thread of the writer's
  // choosing, with the outcome.
  virtual void finish(std::function<void(Result<void>)> completion) = 0;
  // Abandons the file before finishing has begun: nothing more is written and
  // the file this writer created is removed (a file put at its path by anyone
  // else is left alone). Returns once the file is gone.
  virtual void cancel() = 0;
};

class MediaWriters {
 public:
  virtual ~MediaWriters() = default;
  // A writer of a new MPEG-4 file at path with both tracks, writing; or why
  // there is none, and then no file is left.
  virtual Result<std::shared_ptr<MediaWriter>> open(const std::string& path,
                                                    const WriterSettings& settings) = 0;
};

}  // namespace qc::platform
