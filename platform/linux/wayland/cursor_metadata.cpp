#include "platform/linux/wayland/cursor_metadata.h"

#include <spa/buffer/meta.h>
#include <spa/param/video/raw.h>

#include <cstring>

namespace qc::linux_desktop {
namespace {

// Reads a struct at offset of the metadata, if it fits; the metadata need
// not be aligned for it.
template <typename T>
std::optional<T> readAt(const uint8_t* bytes, size_t size, size_t offset) {
  if (offset > size || size - offset < sizeof(T)) return std::nullopt;
  T value;
  std::memcpy(&value, bytes + offset, sizeof(T));
  return value;
}

// Premultiplied ARGB from the bitmap's byte order.
uint32_t toArgb(const uint8_t* pixel, uint32_t format) {
  uint32_t r = 0, g = 0, b = 0, a = 0xff;
  switch (format) {
    case SPA_VIDEO_FORMAT_RGBA:
      r = pixel[0], g = pixel[1], b = pixel[2], a = pixel[3];
      break;
    case SPA_VIDEO_FORMAT_RGBx:
      r = pixel[0], g = pixel[1], b = pixel[2];
      break;
    case SPA_VIDEO_FORMAT_BGRA:
      b = pixel[0], g = pixel[1], r = pixel[2], a = pixel[3];
      break;
    case SPA_VIDEO_FORMAT_BGRx:
      b = pixel[0], g = pixel[1], r = pixel[2];
      break;
    case SPA_VIDEO_FORMAT_ARGB:
      a = pixel[0], r = pixel[1], g = pixel[2], b = pixel[3];
      break;
    case SPA_VIDEO_FORMAT_ABGR:
      a = pixel[0], b = pixel[1], g = pixel[2], r = pixel[3];
      break;
    default:
      break;
  }
  return a << 24 | r << 16 | g << 8 | b;
}

bool isReadableFormat(uint32_t format) {
  switch (format) {
    case SPA_VIDEO_FORMAT_RGBA:
    case SPA_VIDEO_FORMAT_RGBx:
    case SPA_VIDEO_FORMAT_BGRA:
    case SPA_VIDEO_FORMAT_BGRx:
    case SPA_VIDEO_FORMAT_ARGB:
    case SPA_VIDEO_FORMAT_ABGR:
      return true;
    default:
      return false;
  }
}

std::optional<CursorPicture> readBitmap(const uint8_t* bytes, size_t size,
                                        const spa_meta_cursor& cursor) {
  if (cursor.bitmap_offset < sizeof(spa_meta_cursor)) return std::nullopt;
  const auto header = readAt<spa_meta_bitmap>(bytes, size, cursor.bitmap_offset);
  if (!header || header->format == 0) return std::nullopt;
  CursorPicture bitmap;
  bitmap.hotX = cursor.hotspot.x;
  bitmap.hotY = cursor.hotspot.y;
  // No image data: the cursor is hidden.
  if (header->offset == 0 || header->size.width == 0 || header->size.height == 0) return bitmap;
  if (header->offset < sizeof(spa_meta_bitmap) || !isReadableFormat(header->format)) {
    return std::nullopt;
  }
  const size_t width = header->size.width;
  const size_t height = header->size.height;
  const size_t stride = header->stride > 0 ? static_cast<size_t>(header->stride) : width * 4;
  const size_t first = size_t{cursor.bitmap_offset} + header->offset;
  // Sizes come from another process: checked without overflow before any read.
  if (stride < width * 4 || first > size || (size - first) / stride < height - 1 ||
      size - first - (height - 1) * stride < width * 4) {
    return std::nullopt;
  }
  bitmap.width = static_cast<int>(width);
  bitmap.height = static_cast<int>(height);
  bitmap.argb.reserve(width * height);
  for (size_t row = 0; row < height; ++row) {
    const uint8_t* line = bytes + first + row * stride;
    for (size_t column = 0; column < width; ++column) {
      bitmap.argb.push_back(toArgb(line + column * 4, header->format));
    }
  }
  return bitmap;
}

}  // namespace

CursorMetadata readCursorMetadata(const void* meta, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(meta);
  CursorMetadata read;
  const auto cursor = readAt<spa_meta_cursor>(bytes, size, 0);
  if (!cursor || !spa_meta_cursor_is_valid(&*cursor)) return read;
  read.pointer = CursorMetadata::Pointer::at;
  read.x = cursor->position.x;
  read.y = cursor->position.y;
  read.bitmap = readBitmap(bytes, size, *cursor);
  return read;
}

size_t cursorMetadataSize(int width, int height) {
  return sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) +
         static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
}

}  // namespace qc::linux_desktop
