#include "capture/capture_size.h"

#include <cmath>

namespace qc {
namespace {

size_t windowDimension(double points, double scaleFactor) {
  const double pixels = std::round(points * scaleFactor);
  if (!(pixels > 2)) return 2;
  const auto rounded = static_cast<size_t>(pixels);
  return rounded % 2 == 0 ? rounded : rounded + 1;
}

size_t displayDimension(long points, double scaleFactor) {
  const double pixels = std::round(scaleFactor * static_cast<double>(points));
  const size_t rounded = pixels > 0 ? static_cast<size_t>(pixels) : 0;
  return rounded != 0 ? rounded : static_cast<size_t>(points);
}

size_t evenDimension(size_t value) {
  return (value <= 2 ? 2 : value) & ~size_t{1};
}

}  // namespace

CaptureSize windowCaptureSize(double widthPoints, double heightPoints, double scaleFactor) {
  return {windowDimension(widthPoints, scaleFactor), windowDimension(heightPoints, scaleFactor)};
}

CaptureSize displayCaptureSize(long widthPoints, long heightPoints, double scaleFactor) {
  return {displayDimension(widthPoints, scaleFactor), displayDimension(heightPoints, scaleFactor)};
}

bool makeEvenForHEVC(CaptureSize& size) {
  if (size.width % 2 == 0 && size.height % 2 == 0) return false;
  size = {evenDimension(size.width), evenDimension(size.height)};
  return true;
}

}  // namespace qc
