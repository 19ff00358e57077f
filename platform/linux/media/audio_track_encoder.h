#pragma once

#include <cstdint>

#include "platform/linux/media/encoded_packet.h"
#include "platform/linux/media/mp4_layout.h"
#include "platform/media_sample.h"
#include "platform/result.h"

namespace qc::linux_desktop {

// Stereo audio at 48 kHz encoded on the session's timeline: each piece goes
// where its time says. A gap of more than one encoder frame (no audio at all,
// or a jump forward in time) becomes silence, so that later sound stays in
// sync with the video; audio overlapping what the track already holds is
// dropped. Used from one thread at a time.
class AudioTrackEncoder {
 public:
  static constexpr int kSampleRate = 48000;

  virtual ~AudioTrackEncoder() = default;
  // The track as the file describes it.
  virtual Mp4TrackFormat trackFormat() const = 0;
  // The track's end: samples from the session start.
  virtual int64_t end() const = 0;
  // Places interleaved stereo starting at position (samples from the session start).
  virtual platform::Result<void> add(const platform::AudioPayload& audio, int64_t position,
                                     const PacketSink& sink) = 0;
  // Extends the track with silence up to position.
  virtual platform::Result<void> fillTo(int64_t position, const PacketSink& sink) = 0;
  // Pads with silence up to position, then encodes everything still held.
  virtual platform::Result<void> finish(int64_t position, const PacketSink& sink) = 0;
};

}  // namespace qc::linux_desktop
