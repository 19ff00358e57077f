#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/sample_buffer.h"

namespace qc::linux_desktop {

// The system's audio output as recorded from the sound server (PulseAudio, or
// PipeWire's pulse server). Not thread-safe: create and destroy on one thread.
class PulseAudioSource {
 public:
  using Handler = std::function<void(const platform::SampleBuffer& audio)>;

  // Records the default sink's monitor ("@DEFAULT_MONITOR@"), 48 kHz stereo
  // float32 in ~10 ms pieces, and hands each piece to handler on the source's
  // own thread as a SampleBuffer whose `audio` is an AudioPayload, timed on the
  // host clock by sample count from the first read (read time minus latency).
  // None when no sound server is reachable or recording cannot start; then
  // error says why.
  static std::unique_ptr<PulseAudioSource> start(platform::HostClock& clock, Handler handler,
                                                 std::string& error);
  ~PulseAudioSource();  // stops; no handler call runs after it returns
  PulseAudioSource(const PulseAudioSource&) = delete;
  PulseAudioSource& operator=(const PulseAudioSource&) = delete;

  struct Connection;
  // Made by start() only.
  explicit PulseAudioSource(std::unique_ptr<Connection> connection);

 private:
  std::unique_ptr<Connection> connection_;
};

}  // namespace qc::linux_desktop
