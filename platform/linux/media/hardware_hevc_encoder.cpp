#include "platform/linux/media/hardware_hevc_encoder.h"

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
}

#include "platform/linux/media/ffmpeg_log.h"
#include "platform/linux/media/hevc_configuration.h"

namespace qc::linux_desktop {
namespace {

struct Candidate {
  const char* name;
  AVPixelFormat softwareFormat;
  AVHWDeviceType device = AV_HWDEVICE_TYPE_NONE;  // for encoders fed from device memory
  AVPixelFormat deviceFormat = AV_PIX_FMT_NONE;
};

// Tried in this order; the first that opens wins.
const Candidate kCandidates[] = {
    {"hevc_vaapi", AV_PIX_FMT_NV12, AV_HWDEVICE_TYPE_VAAPI, AV_PIX_FMT_VAAPI},
    {"hevc_nvenc", AV_PIX_FMT_NV12},
    {"hevc_qsv", AV_PIX_FMT_NV12},
};

constexpr AVRational kTimeBase{1, static_cast<int>(VideoEncoder::kTicksPerSecond)};

CodecContextPtr configure(const AVCodec& codec, const Candidate& candidate,
                          const platform::VideoSettings& settings) {
  CodecContextPtr encoder(avcodec_alloc_context3(&codec));
  if (!encoder) return nullptr;
  const auto& compression = settings.compression;
  const int64_t frameRate = expectedFrameRate(settings);
  encoder->width = static_cast<int>(settings.width);
  encoder->height = static_cast<int>(settings.height);
  encoder->pix_fmt = candidate.softwareFormat;
  encoder->time_base = kTimeBase;
  encoder->framerate = AVRational{static_cast<int>(frameRate), 1};
  encoder->bit_rate = compression.averageBitRate;
  if (const int interval = maxKeyFrameInterval(settings); interval > 0) {
    encoder->gop_size = interval;
  }
  encoder->max_b_frames = 0;
  encoder->color_range = AVCOL_RANGE_MPEG;
  encoder->colorspace = AVCOL_SPC_BT709;
  encoder->color_primaries = AVCOL_PRI_BT709;
  encoder->color_trc = AVCOL_TRC_BT709;
  // The parameter sets go into the file's header, not before each key frame.
  encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  return encoder;
}

// Gives the encoder a pool of device frames; false when the device is absent.
bool attachDevice(AVCodecContext& encoder, const Candidate& candidate) {
  AVBufferRef* rawDevice = nullptr;
  if (av_hwdevice_ctx_create(&rawDevice, candidate.device, nullptr, nullptr, 0) < 0) return false;
  BufferPtr device(rawDevice);
  BufferPtr frames(av_hwframe_ctx_alloc(device.get()));
  if (!frames) return false;
  auto* pool = reinterpret_cast<AVHWFramesContext*>(frames->data);
  pool->format = candidate.deviceFormat;
  pool->sw_format = candidate.softwareFormat;
  pool->width = encoder.width;
  pool->height = encoder.height;
  pool->initial_pool_size = 8;
  if (av_hwframe_ctx_init(frames.get()) < 0) return false;
  encoder.pix_fmt = candidate.deviceFormat;
  encoder.hw_frames_ctx = frames.release();
  return true;
}

}  // namespace

platform::Result<std::unique_ptr<HardwareHevcEncoder>> HardwareHevcEncoder::open(
    const platform::VideoSettings& settings) {
  platform::Error error = mediaError("no HEVC encoder in hardware opens");
  for (const Candidate& candidate : kCandidates) {
    const AVCodec* codec = avcodec_find_encoder_by_name(candidate.name);
    if (!codec) continue;
    // Absent hardware is the common case; its complaints are not worth a line.
    const QuietFfmpegLog quiet(true);
    CodecContextPtr encoder = configure(*codec, candidate, settings);
    if (!encoder) continue;
    if (candidate.device != AV_HWDEVICE_TYPE_NONE && !attachDevice(*encoder, candidate)) continue;
    if (const int status = avcodec_open2(encoder.get(), codec, nullptr); status < 0) {
      error = mediaError("cannot open the " + std::string(candidate.name) +
                         " encoder: " + ffmpegErrorText(status));
      continue;
    }
    FramePtr picture(av_frame_alloc());
    if (!picture) continue;
    picture->format = candidate.softwareFormat;
    picture->width = encoder->width;
    picture->height = encoder->height;
    if (av_frame_get_buffer(picture.get(), 0) < 0) continue;
    const int64_t frameDuration = av_rescale_q(1, av_inv_q(encoder->framerate), kTimeBase);
    return std::make_unique<HardwareHevcEncoder>(std::move(encoder), std::move(picture),
                                                 frameDuration);
  }
  return error;
}

HardwareHevcEncoder::HardwareHevcEncoder(CodecContextPtr encoder, FramePtr picture,
                                         int64_t frameDuration)
    : encoder_(std::move(encoder)), picture_(std::move(picture)), frameDuration_(frameDuration) {}

platform::Result<Bytes> HardwareHevcEncoder::configurationRecord() const {
  return hevcConfigurationRecord(encoder_->extradata, encoder_->extradata_size);
}

platform::Result<void> HardwareHevcEncoder::encode(
    std::shared_ptr<const platform::FrameImage> image, int64_t pts, const PacketSink& sink) {
  if (auto converted = picture_.update(image); !converted) return converted;
  // Back to its pool while the encoder works, which can take frames.
  image.reset();
  picture_.picture().pts = pts;
  const AVFrame* frame = &picture_.picture();
  if (encoder_->hw_frames_ctx) {
    auto uploaded = upload();
    if (!uploaded) return uploaded.error();
    frame = *uploaded;
  }
  return encodeFrame(*encoder_, frame, withFrameDuration(sink));
}

platform::Result<void> HardwareHevcEncoder::flush(const PacketSink& sink) {
  return encodeFrame(*encoder_, nullptr, withFrameDuration(sink));
}

PacketSink HardwareHevcEncoder::withFrameDuration(const PacketSink& sink) const {
  // The file takes the last frame's duration from its packet.
  return [this, &sink](const EncodedPacket& packet) {
    EncodedPacket timed = packet;
    timed.duration = frameDuration_;
    return sink(timed);
  };
}

platform::Result<const AVFrame*> HardwareHevcEncoder::upload() {
  hwPicture_.reset(av_frame_alloc());
  if (!hwPicture_ || av_hwframe_get_buffer(encoder_->hw_frames_ctx, hwPicture_.get(), 0) < 0 ||
      av_hwframe_transfer_data(hwPicture_.get(), &picture_.picture(), 0) < 0) {
    return mediaError("cannot copy an image to the " + std::string(encoder_->codec->name) +
                      " encoder");
  }
  hwPicture_->pts = picture_.picture().pts;
  return static_cast<const AVFrame*>(hwPicture_.get());
}

}  // namespace qc::linux_desktop
