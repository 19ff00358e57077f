#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/media_sample.h"
#include "platform/result.h"

namespace qc::platform {

// Where a running audio source hands what it hears. Both are called on the
// source's own thread and must not block.
struct AudioSink {
  // One piece of the system's output (an AudioPayload, 48 kHz stereo float32),
  // timed on the host clock at the moment it was played.
  std::function<void(const MediaSample& piece)> onAudio;
  // One line for the user, without a trailing newline: the sound service is
  // missing (warned once per outage), lost, or back.
  std::function<void(const std::string& notice)> onNotice;
};

// A running capture of the system's audio output, beside the screen's. It
// reaches its sound service in the background, and again whenever the service
// went away; neither starting nor destroying it waits for the service.
// Destroying it stops it: no sink function runs after the destructor returns.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
};

class AudioSourceFactory {
 public:
  virtual ~AudioSourceFactory() = default;
  // Fails only when the source cannot run at all; a sound service that cannot
  // be reached is a notice on the sink, and the source keeps trying.
  virtual Result<std::unique_ptr<AudioSource>> startAudio(AudioSink sink) = 0;
};

}  // namespace qc::platform
