#include "platform/linux/media/frame_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/media/hevc_configuration.h"
#include "platform/linux/media/x265_encoder.h"

namespace qc::linux_desktop {
namespace {

using Painter = std::function<void(int x, int y, uint8_t* bgrx)>;

std::shared_ptr<platform::FrameImage> paint(int width, int height, const Painter& painter) {
  auto image = std::make_shared<platform::FrameImage>();
  image->width = width;
  image->height = height;
  image->bytesPerRow = width * 4 + 12;  // padded rows, as X images may have
  image->bytes.assign(static_cast<size_t>(image->bytesPerRow) * height, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      painter(x, y, &image->bytes[static_cast<size_t>(y) * image->bytesPerRow + 4 * x]);
    }
  }
  return image;
}

Painter flat(uint8_t r, uint8_t g, uint8_t b) {
  return [=](int, int, uint8_t* pixel) {
    pixel[0] = b;
    pixel[1] = g;
    pixel[2] = r;
  };
}

FramePtr makePicture(AVPixelFormat format, int width, int height) {
  FramePtr picture(av_frame_alloc());
  picture->format = format;
  picture->width = width;
  picture->height = height;
  EXPECT_GE(av_frame_get_buffer(picture.get(), 0), 0);
  return picture;
}

// The largest difference per plane (Y, Cb, Cr) between two yuv420p pictures.
std::vector<int> largestDifferences(const AVFrame& a, const AVFrame& b) {
  std::vector<int> largest(3, 0);
  for (int plane = 0; plane < 3; ++plane) {
    const int width = plane == 0 ? a.width : (a.width + 1) / 2;
    const int height = plane == 0 ? a.height : (a.height + 1) / 2;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int difference = std::abs(a.data[plane][y * a.linesize[plane] + x] -
                                        b.data[plane][y * b.linesize[plane] + x]);
        largest[plane] = std::max(largest[plane], difference);
      }
    }
  }
  return largest;
}

// libswscale's exact (not fast) conversion, the reference.
FramePtr swscaleReference(const platform::FrameImage& image) {
  FramePtr picture = makePicture(AV_PIX_FMT_YUV420P, image.width, image.height);
  ScalerPtr scaler(sws_getContext(
      image.width, image.height, AV_PIX_FMT_BGR0, image.width, image.height, AV_PIX_FMT_YUV420P,
      SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr));
  sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(SWS_CS_ITU709), 1,
                           sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
  const uint8_t* source[] = {image.bytes.data()};
  const int stride[] = {image.bytesPerRow};
  sws_scale(scaler.get(), source, stride, 0, image.height, picture->data, picture->linesize);
  return picture;
}

TEST(FrameConverterTest, MatchesSwscaleBt709LimitedRange) {
  struct Case {
    std::string name;
    int width, height;
    Painter painter;
    int lumaTolerance, chromaTolerance;
  };
  const Case cases[] = {
      {"black", 64, 32, flat(0, 0, 0), 0, 0},
      {"white", 64, 32, flat(255, 255, 255), 0, 0},
      {"red", 64, 32, flat(255, 0, 0), 0, 0},
      {"green", 64, 32, flat(0, 255, 0), 0, 0},
      {"blue", 64, 32, flat(0, 0, 255), 0, 0},
      {"grey", 64, 32, flat(128, 128, 128), 0, 0},
      {"skin", 64, 32, flat(224, 172, 105), 1, 1},
      // Gradients across a full-width row take every vectorized path.
      {"horizontal gradient", 1920, 8,
       [](int x, int, uint8_t* pixel) {
         pixel[0] = static_cast<uint8_t>(x / 8);
         pixel[1] = static_cast<uint8_t>(255 - x / 8);
         pixel[2] = static_cast<uint8_t>(x / 16 + 64);
       },
       1, 1},
      {"vertical gradient, odd size", 33, 255,
       [](int, int y, uint8_t* pixel) {
         pixel[0] = static_cast<uint8_t>(y);
         pixel[1] = static_cast<uint8_t>(y / 2);
         pixel[2] = static_cast<uint8_t>(255 - y);
       },
       1, 2},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto image = paint(test.width, test.height, test.painter);
    FramePtr converted = makePicture(AV_PIX_FMT_YUV420P, test.width, test.height);
    FrameConverter converter;
    ASSERT_TRUE(converter.convert(*image, *converted).ok());
    const auto largest = largestDifferences(*converted, *swscaleReference(*image));
    EXPECT_LE(largest[0], test.lumaTolerance);
    EXPECT_LE(largest[1], test.chromaTolerance);
    EXPECT_LE(largest[2], test.chromaTolerance);
  }
}

TEST(FrameConverterTest, Nv12CarriesThePlanarSamplesInterleaved) {
  const auto image = paint(45, 31, [](int x, int y, uint8_t* pixel) {
    pixel[0] = static_cast<uint8_t>(x * 5);
    pixel[1] = static_cast<uint8_t>(y * 7);
    pixel[2] = static_cast<uint8_t>(x * y);
  });
  FramePtr planar = makePicture(AV_PIX_FMT_YUV420P, image->width, image->height);
  FramePtr interleaved = makePicture(AV_PIX_FMT_NV12, image->width, image->height);
  FrameConverter converter;
  ASSERT_TRUE(converter.convert(*image, *planar).ok());
  ASSERT_TRUE(converter.convert(*image, *interleaved).ok());
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      ASSERT_EQ(planar->data[0][y * planar->linesize[0] + x],
                interleaved->data[0][y * interleaved->linesize[0] + x]);
    }
  }
  for (int y = 0; y < (image->height + 1) / 2; ++y) {
    for (int x = 0; x < (image->width + 1) / 2; ++x) {
      const uint8_t* pair = &interleaved->data[1][y * interleaved->linesize[1] + 2 * x];
      ASSERT_EQ(planar->data[1][y * planar->linesize[1] + x], pair[0]);
      ASSERT_EQ(planar->data[2][y * planar->linesize[2] + x], pair[1]);
    }
  }
}

TEST(FrameConverterTest, ScalesImagesOfAnotherSize) {
  const auto image = paint(100, 50, flat(0, 0, 255));
  FramePtr picture = makePicture(AV_PIX_FMT_YUV420P, 64, 32);
  FrameConverter converter;
  ASSERT_TRUE(converter.convert(*image, *picture).ok());
  EXPECT_NEAR(picture->data[0][16 * picture->linesize[0] + 32], 32, 1);
  EXPECT_NEAR(picture->data[1][8 * picture->linesize[1] + 16], 240, 1);
}

// Encodes images and decodes the stream again: the mean luma of each picture.
class EncodedLuma {
 public:
  static constexpr int kSize = 128;

  EncodedLuma() {
    const platform::VideoSettings settings{kSize, kSize, {2'000'000, 30, 30}};
    auto opened = X265Encoder::open(settings);
    EXPECT_TRUE(opened) << opened.error().description;
    if (opened) encoder_ = std::move(*opened);
    decoder_.reset(avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_HEVC)));
    if (!encoder_) return;
    // The parameter sets and packets as the file holds them.
    auto record = encoder_->configurationRecord();
    EXPECT_TRUE(record) << record.error().description;
    if (!record) return;
    decoder_->extradata =
        static_cast<uint8_t*>(av_mallocz(record->size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::copy(record->begin(), record->end(), decoder_->extradata);
    decoder_->extradata_size = static_cast<int>(record->size());
    EXPECT_EQ(avcodec_open2(decoder_.get(), decoder_->codec, nullptr), 0);
  }

  void encode(const std::shared_ptr<const platform::FrameImage>& image) {
    const auto encoded = encoder_->encode(image, pts_, sink());
    ASSERT_TRUE(encoded) << encoded.error().description;
    pts_ += encoder_->frameDuration();
  }

  std::vector<int> finish() {
    const auto flushed = encoder_->flush(sink());
    EXPECT_TRUE(flushed) << flushed.error().description;
    avcodec_send_packet(decoder_.get(), nullptr);
    receive();
    return means_;
  }

 private:
  PacketSink sink() {
    return [this](const EncodedPacket& packet) {
      Bytes sample = lengthPrefixedNalUnits(packet.data, packet.size);
      sample.resize(sample.size() + AV_INPUT_BUFFER_PADDING_SIZE);
      PacketPtr stored(av_packet_alloc());
      stored->data = sample.data();
      stored->size = static_cast<int>(sample.size() - AV_INPUT_BUFFER_PADDING_SIZE);
      EXPECT_EQ(avcodec_send_packet(decoder_.get(), stored.get()), 0);
      receive();
      return platform::Result<void>();
    };
  }

  void receive() {
    FramePtr frame(av_frame_alloc());
    while (avcodec_receive_frame(decoder_.get(), frame.get()) == 0) {
      long sum = 0;
      for (int y = 0; y < frame->height; ++y) {
        for (int x = 0; x < frame->width; ++x) sum += frame->data[0][y * frame->linesize[0] + x];
      }
      means_.push_back(static_cast<int>(sum / (frame->width * frame->height)));
    }
  }

  std::unique_ptr<X265Encoder> encoder_;
  CodecContextPtr decoder_;
  int64_t pts_ = 0;
  std::vector<int> means_;
};

TEST(FrameConverterTest, RepeatedBufferReusesItsPictureAndANewBufferIsConverted) {
  EncodedLuma encoded;
  auto white = paint(EncodedLuma::kSize, EncodedLuma::kSize, flat(255, 255, 255));
  encoded.encode(white);
  // Writing into a buffer already handed on breaks the buffers' contract; here
  // it shows that the repeated buffer is not converted again.
  for (auto& byte : white->bytes) byte = 0;
  encoded.encode(white);
  encoded.encode(paint(EncodedLuma::kSize, EncodedLuma::kSize, flat(0, 0, 0)));
  encoded.encode(white);
  const auto means = encoded.finish();
  ASSERT_EQ(means.size(), 4u);
  EXPECT_NEAR(means[0], 235, 4);
  EXPECT_NEAR(means[1], 235, 4);
  EXPECT_NEAR(means[2], 16, 4);
  // The changed buffer came between: this one is converted afresh.
  EXPECT_NEAR(means[3], 16, 4);
}

TEST(FrameConverterTest, ABufferHandedOutAgainWithNewPixelsIsConvertedAfresh) {
  EncodedLuma encoded;
  // A pool hands the same storage out again once every holder let it go.
  auto storage = paint(EncodedLuma::kSize, EncodedLuma::kSize, flat(255, 255, 255));
  const auto handOut = [&] {
    return std::shared_ptr<const platform::FrameImage>(storage.get(), [](auto*) {});
  };
  encoded.encode(handOut());
  for (auto& byte : storage->bytes) byte = 0;
  encoded.encode(handOut());
  const auto means = encoded.finish();
  ASSERT_EQ(means.size(), 2u);
  EXPECT_NEAR(means[0], 235, 4);
  EXPECT_NEAR(means[1], 16, 4);
}

}  // namespace
}  // namespace qc::linux_desktop
