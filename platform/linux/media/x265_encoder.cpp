#include "platform/linux/media/x265_encoder.h"

#include <x265.h>

#include <string>

#include "platform/linux/media/hevc_configuration.h"

namespace qc::linux_desktop {
namespace {

platform::Error encoderError(const std::string& description) {
  return mediaError("the libx265 encoder " + description);
}

}  // namespace

void X265Encoder::ParamRelease::operator()(x265_param* param) const {
  x265_param_free(param);
}
void X265Encoder::EncoderRelease::operator()(x265_encoder* encoder) const {
  x265_encoder_close(encoder);
}

platform::Result<std::unique_ptr<X265Encoder>> X265Encoder::open(
    const platform::VideoSettings& settings) {
  ParamPtr param(x265_param_alloc());
  if (!param || x265_param_default_preset(param.get(), "ultrafast", "zerolatency") < 0) {
    return encoderError("cannot be set up");
  }
  const auto& compression = settings.compression;
  const int64_t frameRate = expectedFrameRate(settings);
  param->sourceWidth = static_cast<int>(settings.width);
  param->sourceHeight = static_cast<int>(settings.height);
  param->internalCsp = X265_CSP_I420;
  param->fpsNum = static_cast<uint32_t>(frameRate);
  param->fpsDenom = 1;
  param->rc.rateControlMode = X265_RC_ABR;
  param->rc.bitrate = static_cast<int>(compression.averageBitRate / 1000);
  if (const int interval = maxKeyFrameInterval(settings); interval > 0) {
    param->keyframeMax = interval;
  }
  param->bframes = 0;
  // The parameter sets go into the file's header, not before each key frame.
  param->bRepeatHeaders = 0;
  param->bAnnexB = 1;
  param->vui.bEnableVideoSignalTypePresentFlag = 1;
  param->vui.bEnableVideoFullRangeFlag = 0;
  param->vui.bEnableColorDescriptionPresentFlag = 1;
  param->vui.colorPrimaries = 1;  // BT.709
  param->vui.transferCharacteristics = 1;
  param->vui.matrixCoeffs = 1;
  // x265 writes its banner to standard error, which carries only our lines.
  // Zero latency means one frame thread, which leaves a core idle while a
  // frame's first and last rows are coded; with two, the next frame's rows
  // fill those gaps (a third more frames on two cores at equal SSIM).
  if (x265_param_parse(param.get(), "log-level", "none") != 0 ||
      x265_param_parse(param.get(), "frame-threads", "2") != 0) {
    return encoderError("cannot be set up");
  }
  EncoderPtr encoder(x265_encoder_open(param.get()));
  if (!encoder) {
    return encoderError("cannot open at " + std::to_string(settings.width) + "x" +
                        std::to_string(settings.height));
  }
  x265_nal* nals = nullptr;
  uint32_t count = 0;
  if (x265_encoder_headers(encoder.get(), &nals, &count) < 0) {
    return encoderError("gives no parameter sets");
  }
  Bytes parameterSets;
  for (uint32_t index = 0; index < count; ++index) {
    parameterSets.insert(parameterSets.end(), nals[index].payload,
                         nals[index].payload + nals[index].sizeBytes);
  }
  FramePtr picture(av_frame_alloc());
  if (!picture) return mediaError("out of memory");
  picture->format = AV_PIX_FMT_YUV420P;
  picture->width = param->sourceWidth;
  picture->height = param->sourceHeight;
  if (av_frame_get_buffer(picture.get(), 0) < 0) return mediaError("out of memory");
  const int64_t frameDuration = (kTicksPerSecond + frameRate / 2) / frameRate;
  return std::make_unique<X265Encoder>(std::move(param), std::move(encoder),
                                       std::move(parameterSets), std::move(picture), frameDuration);
}

X265Encoder::X265Encoder(ParamPtr param, EncoderPtr encoder, Bytes parameterSets, FramePtr picture,
                         int64_t frameDuration)
    : param_(std::move(param)),
      encoder_(std::move(encoder)),
      parameterSets_(std::move(parameterSets)),
      picture_(std::move(picture)),
      frameDuration_(frameDuration) {}

uint32_t X265Encoder::width() const {
  return static_cast<uint32_t>(param_->sourceWidth);
}
uint32_t X265Encoder::height() const {
  return static_cast<uint32_t>(param_->sourceHeight);
}

platform::Result<Bytes> X265Encoder::configurationRecord() const {
  return hevcConfigurationRecord(parameterSets_.data(), parameterSets_.size());
}

platform::Result<void> X265Encoder::encode(std::shared_ptr<const platform::FrameImage> image,
                                           int64_t pts, const PacketSink& sink) {
  if (auto converted = picture_.update(image); !converted) return converted;
  // Back to its pool while the encoder works, which can take frames.
  image.reset();
  auto encoded = encodeOnce(true, pts, sink);
  if (!encoded) return encoded.error();
  return {};
}

platform::Result<void> X265Encoder::flush(const PacketSink& sink) {
  for (;;) {
    auto encoded = encodeOnce(false, 0, sink);
    if (!encoded) return encoded.error();
    if (*encoded == 0) return {};
  }
}

platform::Result<int> X265Encoder::encodeOnce(bool withPicture, int64_t pts,
                                              const PacketSink& sink) {
  x265_picture input;
  x265_picture_init(param_.get(), &input);
  if (withPicture) {
    const AVFrame& picture = picture_.picture();
    for (int plane = 0; plane < 3; ++plane) {
      input.planes[plane] = picture.data[plane];
      input.stride[plane] = picture.linesize[plane];
    }
    input.pts = pts;
  }
  x265_picture output;
  x265_picture_init(param_.get(), &output);
  x265_nal* nals = nullptr;
  uint32_t count = 0;
  const int got =
      x265_encoder_encode(encoder_.get(), &nals, &count, withPicture ? &input : nullptr, &output);
  if (got < 0) return encoderError("failed");
  if (got == 0 || count == 0) return got;
  packet_.clear();
  for (uint32_t index = 0; index < count; ++index) {
    packet_.insert(packet_.end(), nals[index].payload, nals[index].payload + nals[index].sizeBytes);
  }
  const EncodedPacket packet{packet_.data(), packet_.size(), output.pts,
                             output.dts,     frameDuration_, IS_X265_TYPE_I(output.sliceType)};
  if (auto written = sink(packet); !written) return written.error();
  return got;
}

}  // namespace qc::linux_desktop
