#pragma once

#include <cstdint>
#include <memory>

#include "platform/frame_image.h"
#include "platform/linux/media/ffmpeg_handles.h"
#include "platform/result.h"

namespace qc::linux_desktop {

// The planes of a 4:2:0 picture: full-size luma, and blue- and red-difference
// samples every chromaStep bytes (1 for planar yuv420p, 2 for interleaved nv12).
struct Yuv420Planes {
  uint8_t* luma;
  int lumaStride;
  uint8_t* blue;
  uint8_t* red;
  int chromaStride;
  int chromaStep;
};

// BGRX to 4:2:0 BT.709 limited range, each chroma sample the mean of its 2x2
// block (an odd last row or column stands in for its missing neighbour).
void convertBgrxToYuv420(const uint8_t* source, int bytesPerRow, int width, int height,
                         const Yuv420Planes& target);

// Fills an encoder's picture (yuv420p or nv12) from a BGRX image; an image of
// another size is scaled with libswscale. Used from one thread at a time.
class FrameConverter {
 public:
  platform::Result<void> convert(const platform::FrameImage& image, AVFrame& picture);

 private:
  ScalerPtr scaler_;  // from images of scalerWidth_ x scalerHeight_
  int scalerWidth_ = 0;
  int scalerHeight_ = 0;
};

// An encoder's picture and the image last converted into it: the same buffer
// again (a repeated frame) is not converted twice. Each hand-out of a pooled
// buffer has its own owner, so the same owner means the same pixels. Used
// from one thread at a time.
class ConvertedPicture {
 public:
  explicit ConvertedPicture(FramePtr picture) : picture_(std::move(picture)) {}
  // Converts image into the picture unless it holds it already.
  platform::Result<void> update(const std::shared_ptr<const platform::FrameImage>& image);
  AVFrame& picture() { return *picture_; }

 private:
  FramePtr picture_;
  FrameConverter converter_;
  // The image picture_ holds, watched without keeping its pixels alive.
  std::weak_ptr<const platform::FrameImage> converted_;
};

}  // namespace qc::linux_desktop
