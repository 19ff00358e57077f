#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/result.h"
#include "platform/sample_buffer.h"

namespace qc::linux_desktop {

// The system's audio output as recorded from the sound server (PulseAudio, or
// PipeWire's pulse server): the default sink's monitor ("@DEFAULT_MONITOR@"),
// 48 kHz stereo float32 in ~10 ms pieces.
//
// Every piece is timed on the host clock from the stream's own sample
// position, anchored once the stream runs and again only after a
// discontinuity the server reports (suspension, a move to another device, a
// new connection). Connecting never blocks the caller: the server is reached
// in the background, within a time limit, and reached again whenever it went
// away or did not answer, until the source is destroyed. Create and destroy on
// one thread; waitUntilFlowing may be called from it.
class PulseAudioSource {
 public:
  // Each piece, as a SampleBuffer whose `audio` is an AudioPayload; called on
  // the source's own thread, must not block.
  using Handler = std::function<void(const platform::SampleBuffer& audio)>;
  // One line for the user: a warning when the sound server cannot be reached
  // or goes away (once per outage), a note when it is back. Source's thread.
  using NoticeHandler = std::function<void(const std::string& notice)>;

  // Fails only when the source's own event loop cannot run.
  static platform::Result<std::unique_ptr<PulseAudioSource>> start(platform::HostClock& clock,
                                                                   Handler handler,
                                                                   NoticeHandler notify);
  // Stops at once, whatever the server does; no handler runs after it returns.
  ~PulseAudioSource();
  PulseAudioSource(const PulseAudioSource&) = delete;
  PulseAudioSource& operator=(const PulseAudioSource&) = delete;

  // Waits until the first piece was handed over, the first attempt to reach
  // the server failed, or the deadline passed; true when sound flows.
  bool waitUntilFlowing(std::chrono::steady_clock::time_point deadline);

  struct Session;
  // Made by start() only.
  explicit PulseAudioSource(std::unique_ptr<Session> session);

 private:
  std::unique_ptr<Session> session_;
};

}  // namespace qc::linux_desktop
