#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/media/ffmpeg_handles.h"
#include "platform/linux/media/mp4_layout.h"
#include "platform/sample_buffer.h"

namespace qc::linux_desktop {

// Stereo AAC at 48 kHz, laid out on the session's timeline: each piece of
// audio goes where its time says. A gap of more than one AAC frame (no audio
// at all, or a jump forward in time) becomes silence, so that later sound stays
// in sync with the video; audio overlapping what the track already holds is
// dropped. Used from one thread at a time.
class AacTrack {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr AVRational kTimeBase{1, kSampleRate};

  static platform::Result<std::unique_ptr<AacTrack>> open();

  // The track as the file describes it.
  Mp4TrackFormat trackFormat() const;
  // The track's end: samples from the session start.
  int64_t end() const { return end_; }
  // Places interleaved stereo starting at position (samples from the session start).
  platform::Result<void> add(const platform::AudioPayload& audio, int64_t position,
                             const PacketSink& sink);
  // Extends the track with silence up to position.
  platform::Result<void> fillTo(int64_t position, const PacketSink& sink);
  // Pads with silence up to position, then encodes everything still held.
  platform::Result<void> finish(int64_t position, const PacketSink& sink);

  AacTrack(CodecContextPtr encoder, AudioFifoPtr fifo);

 private:
  platform::Result<void> append(const float* left, const float* right, int count,
                                const PacketSink& sink);
  platform::Result<void> encodeFromFifo(int count, const PacketSink& sink);

  CodecContextPtr encoder_;
  AudioFifoPtr fifo_;                // planar samples waiting for a whole AAC frame
  int64_t end_ = 0;                  // samples placed on the track, encoded or waiting
  int64_t encoded_ = 0;              // samples handed to the encoder: the next frame's pts
  std::vector<float> left_, right_;  // one piece split into channels
};

}  // namespace qc::linux_desktop
