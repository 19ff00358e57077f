#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"

namespace qc::platform {

struct CursorImage {
  Size size;  // points
  // A byte encoding of the image, identical for identical images; none when the
  // image cannot be encoded.
  std::optional<std::vector<uint8_t>> encoding;
};

// Image equality is object identity, as for the system's image objects.
inline bool isEqual(const CursorImage& a, const CursorImage& b) { return &a == &b; }

struct Cursor {
  std::string name;  // the cursor's shape name; empty when unnamed
  std::shared_ptr<const CursorImage> image;
  Point hotSpot;  // points
};

// Cursors are equal when they carry the same shape name.
inline bool isEqual(const Cursor& a, const Cursor& b) {
  return !a.name.empty() && a.name == b.name;
}

// The standard cursors, in the order the classification tries them.
enum class StandardCursor {
  Arrow,
  IBeam,
  IBeamForVerticalLayout,
  PointingHand,
  DragLink,
  DragCopy,
  Crosshair,
  OpenHand,
  ClosedHand,
  ResizeLeft,
  ResizeRight,
  ResizeUp,
  ResizeDown,
  ResizeLeftRight,
  ResizeUpDown,
};

// Cursor shapes and the pointer. Main thread only.
class Cursors {
 public:
  virtual ~Cursors() = default;
  // The cursor the system shows now, or none.
  virtual std::shared_ptr<const Cursor> currentSystemCursor() = 0;
  // A standard cursor, obtained afresh; none when the system lacks it.
  virtual std::shared_ptr<const Cursor> standardCursor(StandardCursor which) = 0;
  // Pointer position in points, origin bottom-left of the primary display, y up.
  virtual Point mouseLocation() = 0;
};

}  // namespace qc::platform
