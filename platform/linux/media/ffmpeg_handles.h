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

// Hands each encoded packet on (in the encoder's time base); false when it
// could not be written, with the reason in error.
using PacketSink = std::function<bool(AVPacket& packet, std::string& error)>;

// Sends one frame (none: flush) to an encoder and passes every packet it
// gives back to sink. False, with the reason in error, when either fails.
bool encodeFrame(AVCodecContext& encoder, const AVFrame* frame, const PacketSink& sink,
                 std::string& error);

}  // namespace qc::linux_desktop
