#include "platform/linux/cursors/cursor_picture.h"

namespace qc::linux_desktop {

platform::Cursor toCursor(std::string name, const CursorPicture& picture, double pixelsPerPoint) {
  platform::Cursor cursor;
  cursor.name = std::move(name);
  cursor.image =
      encodeCursorImage(static_cast<unsigned>(picture.width), static_cast<unsigned>(picture.height),
                        picture.argb.data(), pixelsPerPoint);
  cursor.hotSpot = {picture.hotX / pixelsPerPoint, picture.hotY / pixelsPerPoint};
  return cursor;
}

}  // namespace qc::linux_desktop
