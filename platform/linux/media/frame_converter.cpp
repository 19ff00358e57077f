#include "platform/linux/media/frame_converter.h"

#include <string>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace qc::linux_desktop {
namespace {

// BT.709 limited range in 1/32768 steps: luma 16..235 from the weighted sum,
// chroma 128 +- 112 from the colour differences (each row sums to zero, so
// greys stay neutral).
constexpr int kLumaShift = 15;
constexpr int kLumaR = 5983, kLumaG = 20127, kLumaB = 2032;
constexpr int kLumaOffset = (16 << kLumaShift) + (1 << (kLumaShift - 1));
// Chroma comes from sums of four pixels: two more bits.
constexpr int kChromaShift = kLumaShift + 2;
constexpr int kBlueR = -3298, kBlueG = -11094, kBlueB = 14392;
constexpr int kRedR = 14392, kRedG = -13073, kRedB = -1319;
constexpr int kChromaOffset = (128 << kChromaShift) + (1 << (kChromaShift - 1));

// The row loops are simple enough for the compiler to vectorize; an AVX2 build
// of them runs at about twice the speed of the baseline one.
__attribute__((target_clones("avx2", "default"))) void lumaRow(const uint8_t* __restrict pixels,
                                                               int width,
                                                               uint8_t* __restrict luma) {
  for (int x = 0; x < width; ++x) {
    const int b = pixels[4 * x], g = pixels[4 * x + 1], r = pixels[4 * x + 2];
    luma[x] =
        static_cast<uint8_t>((kLumaR * r + kLumaG * g + kLumaB * b + kLumaOffset) >> kLumaShift);
  }
}

// Chroma of the pixel pairs of two rows, written every step bytes.
__attribute__((target_clones("avx2", "default"))) void chromaRow(
    const uint8_t* __restrict top, const uint8_t* __restrict bottom, int pairs,
    uint8_t* __restrict blue, uint8_t* __restrict red, int step) {
  for (int x = 0; x < pairs; ++x) {
    const int b = top[8 * x] + top[8 * x + 4] + bottom[8 * x] + bottom[8 * x + 4];
    const int g = top[8 * x + 1] + top[8 * x + 5] + bottom[8 * x + 1] + bottom[8 * x + 5];
    const int r = top[8 * x + 2] + top[8 * x + 6] + bottom[8 * x + 2] + bottom[8 * x + 6];
    blue[step * x] = static_cast<uint8_t>((kBlueR * r + kBlueG * g + kBlueB * b + kChromaOffset) >>
                                          kChromaShift);
    red[step * x] =
        static_cast<uint8_t>((kRedR * r + kRedG * g + kRedB * b + kChromaOffset) >> kChromaShift);
  }
}

// The chroma of a last, unpaired column: its two pixels count twice.
void lastColumnChroma(const uint8_t* top, const uint8_t* bottom, uint8_t& blue, uint8_t& red) {
  const int b = 2 * (top[0] + bottom[0]), g = 2 * (top[1] + bottom[1]),
            r = 2 * (top[2] + bottom[2]);
  blue =
      static_cast<uint8_t>((kBlueR * r + kBlueG * g + kBlueB * b + kChromaOffset) >> kChromaShift);
  red = static_cast<uint8_t>((kRedR * r + kRedG * g + kRedB * b + kChromaOffset) >> kChromaShift);
}

platform::Error conversionError(const std::string& description) {
  return platform::Error{"FFmpegAssetWriter", -1, description};
}

}  // namespace

void convertBgrxToYuv420(const uint8_t* source, int bytesPerRow, int width, int height,
                         const Yuv420Planes& target) {
  const int pairs = width / 2;
  for (int row = 0; row < height; row += 2) {
    const uint8_t* top = source + static_cast<ptrdiff_t>(row) * bytesPerRow;
    const uint8_t* bottom = row + 1 < height ? top + bytesPerRow : top;
    uint8_t* luma = target.luma + static_cast<ptrdiff_t>(row) * target.lumaStride;
    lumaRow(top, width, luma);
    if (row + 1 < height) lumaRow(bottom, width, luma + target.lumaStride);
    const ptrdiff_t chromaRowStart = static_cast<ptrdiff_t>(row / 2) * target.chromaStride;
    uint8_t* blue = target.blue + chromaRowStart;
    uint8_t* red = target.red + chromaRowStart;
    chromaRow(top, bottom, pairs, blue, red, target.chromaStep);
    if (width % 2 != 0) {
      const ptrdiff_t last = 4 * static_cast<ptrdiff_t>(width - 1);
      lastColumnChroma(top + last, bottom + last, blue[pairs * target.chromaStep],
                       red[pairs * target.chromaStep]);
    }
  }
}

platform::Result<void> FrameConverter::convert(const platform::FrameImage& image,
                                               AVFrame& picture) {
  const auto format = static_cast<AVPixelFormat>(picture.format);
  if (format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_NV12) {
    return conversionError("cannot convert images to " + std::string(av_get_pix_fmt_name(format)));
  }
  if (image.width == picture.width && image.height == picture.height) {
    const bool interleaved = format == AV_PIX_FMT_NV12;
    convertBgrxToYuv420(image.bytes.data(), image.bytesPerRow, image.width, image.height,
                        {picture.data[0], picture.linesize[0], picture.data[1],
                         interleaved ? picture.data[1] + 1 : picture.data[2], picture.linesize[1],
                         interleaved ? 2 : 1});
    return {};
  }
  if (!scaler_ || image.width != scalerWidth_ || image.height != scalerHeight_) {
    scaler_.reset(sws_getContext(image.width, image.height, AV_PIX_FMT_BGR0, picture.width,
                                 picture.height, format, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler_) {
      return conversionError("cannot convert " + std::to_string(image.width) + "x" +
                             std::to_string(image.height) + " images");
    }
    // Full-range RGB in, limited-range BT.709 out, as the track is tagged.
    sws_setColorspaceDetails(scaler_.get(), sws_getCoefficients(SWS_CS_ITU709), 1,
                             sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    scalerWidth_ = image.width;
    scalerHeight_ = image.height;
  }
  const uint8_t* source[] = {image.bytes.data()};
  const int sourceStride[] = {image.bytesPerRow};
  sws_scale(scaler_.get(), source, sourceStride, 0, image.height, picture.data, picture.linesize);
  return {};
}

platform::Result<void> ConvertedPicture::update(
    const std::shared_ptr<const platform::FrameImage>& image) {
  if (!converted_.owner_before(image) && !image.owner_before(converted_)) return {};
  // An encoder may still hold the previous picture.
  if (av_frame_make_writable(picture_.get()) < 0) return conversionError("out of memory");
  converted_.reset();
  if (auto converted = converter_.convert(*image, *picture_); !converted) return converted;
  converted_ = image;
  return {};
}

}  // namespace qc::linux_desktop
