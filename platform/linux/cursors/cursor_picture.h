#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cursors.h"

namespace qc::linux_desktop {

// A cursor's picture in pixels: premultiplied ARGB words, row by row, as
// cursor themes store them, and its hot spot.
struct CursorPicture {
  int width = 0;
  int height = 0;
  int hotX = 0;
  int hotY = 0;
  std::vector<uint32_t> argb;

  bool isEmpty() const { return width <= 0 || height <= 0; }
};

// The image the classification compares: its size in points and its size
// and pixels as bytes, equal for equal pictures.
template <typename Pixel>
platform::CursorImage encodeCursorImage(unsigned width, unsigned height, const Pixel* pixels,
                                        double pixelsPerPoint) {
  platform::CursorImage image;
  image.size = {width / pixelsPerPoint, height / pixelsPerPoint};
  std::vector<uint8_t>& bytes = image.encoding;
  bytes.reserve(8 + size_t{width} * height * 4);
  const auto appendWord = [&bytes](uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8)
      bytes.push_back(static_cast<uint8_t>(word >> shift));
  };
  appendWord(width);
  appendWord(height);
  for (size_t i = 0; i < size_t{width} * height; ++i) appendWord(static_cast<uint32_t>(pixels[i]));
  return image;
}

// The cursor this picture shows, under that name (empty: unnamed).
platform::Cursor toCursor(std::string name, const CursorPicture& picture, double pixelsPerPoint);

}  // namespace qc::linux_desktop
