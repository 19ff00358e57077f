#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/media/audio_track_encoder.h"
#include "platform/linux/media/ffmpeg_handles.h"
#include "platform/linux/media/mp4_layout.h"
#include "platform/media_sample.h"

namespace qc::linux_desktop {

// AAC-LC at 192 kb/s, through FFmpeg's codec library.
class AacTrack : public AudioTrackEncoder {
 public:
  static platform::Result<std::unique_ptr<AacTrack>> open();

  Mp4TrackFormat trackFormat() const override;
  int64_t end() const override { return end_; }
  platform::Result<void> add(const platform::AudioPayload& audio, int64_t position,
                             const PacketSink& sink) override;
  platform::Result<void> fillTo(int64_t position, const PacketSink& sink) override;
  platform::Result<void> finish(int64_t position, const PacketSink& sink) override;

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
