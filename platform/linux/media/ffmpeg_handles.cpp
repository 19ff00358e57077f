#include "platform/linux/media/ffmpeg_handles.h"

namespace qc::linux_desktop {

platform::Result<void> encodeFrame(AVCodecContext& encoder, const AVFrame* frame,
                                   const PacketSink& sink) {
  if (const int status = avcodec_send_frame(&encoder, frame); status < 0) {
    return mediaError("the " + std::string(encoder.codec->name) +
                      " encoder refused a frame: " + ffmpegErrorText(status));
  }
  PacketPtr packet(av_packet_alloc());
  if (!packet) return mediaError("out of memory");
  for (;;) {
    const int status = avcodec_receive_packet(&encoder, packet.get());
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return {};
    if (status < 0) {
      return mediaError("the " + std::string(encoder.codec->name) +
                        " encoder failed: " + ffmpegErrorText(status));
    }
    auto written = sink(*packet);
    av_packet_unref(packet.get());
    if (!written) return written;
  }
}

}  // namespace qc::linux_desktop
