#pragma once

#include <cstddef>

namespace qc {

struct CaptureSize {
  size_t width = 0;  // pixels
  size_t height = 0;
};

// A window's size in pixels: rounded, at least 2, odd values raised to even.
CaptureSize windowCaptureSize(double widthPoints, double heightPoints, double scaleFactor);

// A display's size in pixels: rounded (the size in points when that gives 0).
CaptureSize displayCaptureSize(long widthPoints, long heightPoints, double scaleFactor);

// HEVC wants even sizes: when either side is odd, both become at least 2 and
// are rounded down to even. Returns whether anything had to change.
bool makeEvenForHEVC(CaptureSize& size);

}  // namespace qc
