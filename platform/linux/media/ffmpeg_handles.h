#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <functional>
#include <memory>
#include <string>

#include "platform/linux/media/encoded_packet.h"
#include "platform/result.h"

namespace qc::linux_desktop {

// Owners of FFmpeg objects, released the way FFmpeg asks.
struct CodecContextRelease {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameRelease {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketRelease {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct BufferRelease {
  void operator()(AVBufferRef* buffer) const { av_buffer_unref(&buffer); }
};
struct ScalerRelease {
  void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
struct AudioFifoRelease {
  void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextRelease>;
using FramePtr = std::unique_ptr<AVFrame, FrameRelease>;
using PacketPtr = std::unique_ptr<AVPacket, PacketRelease>;
using BufferPtr = std::unique_ptr<AVBufferRef, BufferRelease>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerRelease>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoRelease>;

inline std::string ffmpegErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// A failed step of writing, with the reason as the user reads it.
inline platform::Error mediaError(std::string description) {
  return {"FFmpegAssetWriter", -1, std::move(description)};
}

// Sends one frame (none: flush) to an encoder and passes every packet it
// gives back to sink.
platform::Result<void> encodeFrame(AVCodecContext& encoder, const AVFrame* frame,
                                   const PacketSink& sink);

}  // namespace qc::linux_desktop
