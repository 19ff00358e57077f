#pragma once

#include <cstddef>
#include <optional>

#include "platform/linux/cursors/cursor_picture.h"

namespace qc::linux_desktop {

// What one buffer of a screen cast says about the pointer.
struct CursorMetadata {
  enum class Pointer {
    offStream,  // the pointer is not on this stream
    at,         // the pointer is at x, y
  };
  Pointer pointer = Pointer::offStream;
  int x = 0;  // stream pixels
  int y = 0;
  // Set only when the picture changed: none keeps the last one. A hidden
  // cursor is a picture of no pixels.
  std::optional<CursorPicture> bitmap;
};

// Reads PipeWire's cursor metadata (spa_meta_cursor followed by its bitmap)
// of size bytes. Anything that does not fit in them, or a bitmap format
// other than 32-bit RGB, counts as no new picture.
CursorMetadata readCursorMetadata(const void* meta, size_t size);

// The size of cursor metadata with room for a bitmap of that size.
size_t cursorMetadataSize(int width, int height);

}  // namespace qc::linux_desktop
