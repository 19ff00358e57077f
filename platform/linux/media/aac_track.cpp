#include "platform/linux/media/aac_track.h"

#include <algorithm>

namespace qc::linux_desktop {
namespace {

constexpr int kChannels = 2;
constexpr int64_t kBitRate = 192000;
constexpr int kSilenceChunk = 4096;  // samples of silence appended at a time

}  // namespace

platform::Result<std::unique_ptr<AacTrack>> AacTrack::open() {
  const AVCodec* codec = avcodec_find_encoder_by_name("aac");
  CodecContextPtr encoder(codec ? avcodec_alloc_context3(codec) : nullptr);
  if (!encoder) return mediaError("the AAC encoder is not available");
  encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
  encoder->sample_rate = kSampleRate;
  av_channel_layout_default(&encoder->ch_layout, kChannels);
  encoder->bit_rate = kBitRate;
  encoder->time_base = AVRational{1, kSampleRate};
  // The file describes the stream once, in its header.
  encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (const int status = avcodec_open2(encoder.get(), codec, nullptr); status < 0) {
    return mediaError("cannot open the AAC encoder: " + ffmpegErrorText(status));
  }
  AudioFifoPtr fifo(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, kChannels, encoder->frame_size));
  if (!fifo) return mediaError("out of memory");
  return std::make_unique<AacTrack>(std::move(encoder), std::move(fifo));
}

AacTrack::AacTrack(CodecContextPtr encoder, AudioFifoPtr fifo)
    : encoder_(std::move(encoder)), fifo_(std::move(fifo)) {}

Mp4TrackFormat AacTrack::trackFormat() const {
  const Bytes config(encoder_->extradata, encoder_->extradata + encoder_->extradata_size);
  Mp4TrackFormat format;
  format.kind = Mp4TrackFormat::Kind::audio;
  format.timescale = kSampleRate;
  // The encoder's first packet starts this far before the track's time 0.
  format.firstDecodeTime = -encoder_->initial_padding;
  format.sampleEntry = aacSampleEntry(kSampleRate, kChannels, config, kBitRate);
  return format;
}

platform::Result<void> AacTrack::add(const platform::AudioPayload& audio, int64_t position,
                                     const PacketSink& sink) {
  if (position > end_ + encoder_->frame_size) {
    if (auto filled = fillTo(position, sink); !filled) return filled;
  }
  const auto frames = static_cast<int64_t>(audio.frameCount());
  const int64_t skipped = std::clamp<int64_t>(end_ - position, 0, frames);
  const auto count = static_cast<int>(frames - skipped);
  if (count == 0) return {};
  left_.resize(count);
  right_.resize(count);
  const float* samples = audio.samples.data() + skipped * kChannels;
  for (int index = 0; index < count; ++index) {
    left_[index] = samples[index * kChannels];
    right_[index] = samples[index * kChannels + 1];
  }
  return append(left_.data(), right_.data(), count, sink);
}

platform::Result<void> AacTrack::fillTo(int64_t position, const PacketSink& sink) {
  static const std::vector<float> silence(kSilenceChunk, 0.0f);
  while (end_ < position) {
    const auto count = static_cast<int>(std::min<int64_t>(position - end_, kSilenceChunk));
    if (auto appended = append(silence.data(), silence.data(), count, sink); !appended) {
      return appended;
    }
  }
  return {};
}

platform::Result<void> AacTrack::finish(int64_t position, const PacketSink& sink) {
  if (auto filled = fillTo(position, sink); !filled) return filled;
  const int remaining = av_audio_fifo_size(fifo_.get());
  if (remaining > 0) {
    // An encoder that cannot take a short last frame gets it padded.
    if (!(encoder_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) {
      if (auto padded = fillTo(end_ + encoder_->frame_size - remaining, sink); !padded) {
        return padded;
      }
    }
    if (const int count = av_audio_fifo_size(fifo_.get()); count > 0) {
      if (auto encoded = encodeFromFifo(count, sink); !encoded) return encoded;
    }
  }
  return encodeFrame(*encoder_, nullptr, sink);
}

platform::Result<void> AacTrack::append(const float* left, const float* right, int count,
                                        const PacketSink& sink) {
  void* planes[] = {const_cast<float*>(left), const_cast<float*>(right)};
  if (av_audio_fifo_write(fifo_.get(), planes, count) < count) return mediaError("out of memory");
  end_ += count;
  while (av_audio_fifo_size(fifo_.get()) >= encoder_->frame_size) {
    if (auto encoded = encodeFromFifo(encoder_->frame_size, sink); !encoded) return encoded;
  }
  return {};
}

platform::Result<void> AacTrack::encodeFromFifo(int count, const PacketSink& sink) {
  FramePtr frame(av_frame_alloc());
  if (frame) {
    frame->nb_samples = count;
    frame->format = encoder_->sample_fmt;
    frame->sample_rate = encoder_->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout);
  }
  if (!frame || av_frame_get_buffer(frame.get(), 0) < 0) return mediaError("out of memory");
  av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->data), count);
  frame->pts = encoded_;
  encoded_ += count;
  return encodeFrame(*encoder_, frame.get(), sink);
}

}  // namespace qc::linux_desktop
