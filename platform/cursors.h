#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"

namespace qc::platform {

// A cursor's picture. Its content is its identity: two images are the same
// when their sizes and encodings are, whichever object holds them.
struct CursorImage {
  Size size;  // points
  // A byte encoding of the pixels, identical for identical pictures.
  std::vector<uint8_t> encoding;

  bool operator==(const CursorImage& other) const {
    return size.width == other.size.width && size.height == other.size.height &&
           encoding == other.encoding;
  }
};

struct Cursor {
  std::string name;                  // the cursor's shape name; empty when unnamed
  std::optional<CursorImage> image;  // none when the system gives no picture
  Point hotSpot;                     // points
};

// The standard cursors, by their free-desktop names, in the order the
// classification tries them.
enum class StandardCursor {
  arrow,
  text,
  verticalText,
  pointer,
  alias,  // making a link
  copy,
  crosshair,
  grab,
  grabbing,
  wResize,
  eResize,
  nResize,
  sResize,
  ewResize,
  nsResize,
};

// Cursor shapes and the pointer. Main thread only.
class Cursors {
 public:
  virtual ~Cursors() = default;
  // The cursor the system shows now, or none.
  virtual std::shared_ptr<const Cursor> currentCursor() = 0;
  // A standard cursor, obtained afresh; none when the system lacks it.
  virtual std::shared_ptr<const Cursor> standardCursor(StandardCursor which) = 0;
  // Pointer position in points, origin bottom-left of the primary display, y up.
  virtual Point pointerLocation() = 0;
};

}  // namespace qc::platform
