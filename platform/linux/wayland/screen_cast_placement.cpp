#include "platform/linux/wayland/screen_cast_placement.h"

namespace qc::linux_desktop {
namespace {

const WaylandOutput* outputHolding(const ScreenCastStream& stream,
                                   const std::vector<WaylandOutput>& outputs) {
  if (outputs.empty()) return nullptr;
  if (!stream.x || !stream.y) return &outputs.front();
  for (const WaylandOutput& output : outputs) {
    const platform::Rect area{static_cast<double>(output.x), static_cast<double>(output.y),
                              static_cast<double>(output.width),
                              static_cast<double>(output.height)};
    if (area.contains({static_cast<double>(*stream.x), static_cast<double>(*stream.y)})) {
      return &output;
    }
  }
  return nullptr;
}

}  // namespace

StreamPlacement placeScreenCastStream(const ScreenCastStream& stream,
                                      const std::vector<WaylandOutput>& outputs) {
  StreamPlacement placement;
  const WaylandOutput* holder = outputHolding(stream, outputs);
  platform::Rect& area = placement.area;
  if (holder) {
    area = {static_cast<double>(holder->x), static_cast<double>(holder->y),
            static_cast<double>(holder->width), static_cast<double>(holder->height)};
    placement.pixelsPerPoint = pixelsPerPoint(*holder);
  }
  if (stream.x && stream.y) {
    area.x = *stream.x;
    area.y = *stream.y;
  }
  if (stream.width && stream.height) {
    area.width = *stream.width;
    area.height = *stream.height;
  }
  if (!outputs.empty()) {
    const WaylandOutput& primary = outputs.front();
    area.x -= primary.x;
    area.y -= primary.y;
    placement.primaryHeight = primary.height;
  } else {
    placement.primaryHeight = area.height;
  }
  return placement;
}

std::optional<WaylandOutput> outputShownBy(const ScreenCastStream& stream,
                                           const std::vector<WaylandOutput>& outputs) {
  if (!stream.x || !stream.y || !stream.width || !stream.height) return std::nullopt;
  for (const WaylandOutput& output : outputs) {
    if (output.x != *stream.x || output.y != *stream.y) continue;
    const bool logicalSize = output.width == *stream.width && output.height == *stream.height;
    const bool pixelSize =
        output.pixelWidth == *stream.width && output.pixelHeight == *stream.height;
    if (logicalSize || pixelSize) return output;
  }
  return std::nullopt;
}

}  // namespace qc::linux_desktop
