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
    const EncodedPacket encoded{
        packet->data,     static_cast<size_t>(packet->size),
        packet->pts,      packet->dts == AV_NOPTS_VALUE ? packet->pts : packet->dts,
        packet->duration, (packet->flags & AV_PKT_FLAG_KEY) != 0,
    };
    auto written = sink(encoded);
    av_packet_unref(packet.get());
    if (!written) return written;
  }
}

}  // namespace qc::linux_desktop
