#include "platform/linux/cursors/cursor_recognition.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qc::linux_desktop {
namespace {

using platform::StandardCursor;

// Widths and heights scaled by more different factors are two shapes.
constexpr double kAspectTolerance = 0.1;
// A hot spot may lie this many of the theme's pixels off: compositors round
// it when they scale.
constexpr double kHotSpotTolerance = 2;
// Measured on the Adwaita theme: a cursor drawn at another of its sizes and
// scaled stays below 0.16 from itself; two standard cursors are at least 0.25
// apart (0.39 between cursors of different types).
constexpr double kSameCursor = 0.2;

int channel(uint32_t argb, int shift) {
  return static_cast<int>((argb >> shift) & 0xff);
}

// The largest difference of the two premultiplied pixels' channels.
int pixelDifference(uint32_t a, uint32_t b) {
  int largest = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    largest = std::max(largest, std::abs(channel(a, shift) - channel(b, shift)));
  }
  return largest;
}

}  // namespace

std::optional<double> pictureDistance(const CursorPicture& picture, const CursorPicture& standard) {
  if (picture.isEmpty() || standard.isEmpty()) return std::nullopt;
  const double scaleX = static_cast<double>(picture.width) / standard.width;
  const double scaleY = static_cast<double>(picture.height) / standard.height;
  if (std::abs(scaleX - scaleY) > kAspectTolerance * std::max(scaleX, scaleY)) return std::nullopt;
  if (std::abs(picture.hotX - standard.hotX * scaleX) > kHotSpotTolerance * scaleX ||
      std::abs(picture.hotY - standard.hotY * scaleY) > kHotSpotTolerance * scaleY) {
    return std::nullopt;
  }
  // Nearest neighbour is enough: a scaled copy differs at the edges only.
  long covered = 0;
  long difference = 0;
  for (int y = 0; y < picture.height; ++y) {
    const int standardY = std::min(static_cast<int>((y + 0.5) / scaleY), standard.height - 1);
    for (int x = 0; x < picture.width; ++x) {
      const int standardX = std::min(static_cast<int>((x + 0.5) / scaleX), standard.width - 1);
      const uint32_t a = picture.argb[static_cast<size_t>(y) * picture.width + x];
      const uint32_t b = standard.argb[static_cast<size_t>(standardY) * standard.width + standardX];
      if ((a >> 24) == 0 && (b >> 24) == 0) continue;
      ++covered;
      difference += pixelDifference(a, b);
    }
  }
  if (covered == 0) return 0.0;
  return static_cast<double>(difference) / (255.0 * static_cast<double>(covered));
}

std::optional<StandardCursor> recognizeStandardCursor(const CursorPicture& picture,
                                                      CursorTheme& theme) {
  std::optional<StandardCursor> best;
  double bestDistance = kSameCursor;
  for (int index = 0; index <= static_cast<int>(StandardCursor::nsResize); ++index) {
    const auto which = static_cast<StandardCursor>(index);
    const std::optional<CursorPicture>& base = theme.picture(which, theme.size());
    if (!base || base->isEmpty()) continue;
    // The compositor draws the theme at its size times the output's scale,
    // or scales the picture of its size.
    const int scaled = static_cast<int>(
        std::lround(theme.size() * static_cast<double>(picture.width) / base->width));
    for (const int nominal : {theme.size(), scaled}) {
      const std::optional<CursorPicture>& standard = theme.picture(which, nominal);
      if (!standard) continue;
      const std::optional<double> distance = pictureDistance(picture, *standard);
      if (distance && *distance < bestDistance) {
        best = which;
        bestDistance = *distance;
      }
    }
  }
  return best;
}

}  // namespace qc::linux_desktop
