#include "platform/linux/media/ffmpeg_handles.h"

namespace qc::linux_desktop {

bool encodeFrame(AVCodecContext& encoder, const AVFrame* frame, const PacketSink& sink,
                 std::string& error) {
  if (const int status = avcodec_send_frame(&encoder, frame); status < 0) {
    error = "the " + std::string(encoder.codec->name) +
            " encoder refused a frame: " + ffmpegErrorText(status);
    return false;
  }
  PacketPtr packet(av_packet_alloc());
  if (!packet) {
    error = "out of memory";
    return false;
  }
  for (;;) {
    const int status = avcodec_receive_packet(&encoder, packet.get());
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
    if (status < 0) {
      error =
          "the " + std::string(encoder.codec->name) + " encoder failed: " + ffmpegErrorText(status);
      return false;
    }
    const bool written = sink(*packet, error);
    av_packet_unref(packet.get());
    if (!written) return false;
  }
}

}  // namespace qc::linux_desktop
